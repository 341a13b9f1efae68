#!/bin/sh
# The manual page formats without a warning, names the program's version,
# and documents every option that --help lists.
# usage: check_manual.sh MANUAL PROGRAM VERSION
set -eu
manual=$1 program=$2 version=$3
passed=0 failed=0
check() {  # DESCRIPTION COMMAND...
  what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
warnings=$(groff -man -ww -z "$manual" 2>&1)
check "groff finds nothing to warn about: $warnings" test -z "$warnings"
check "the page names version $version" grep -q "\"qelcopy $version\"" "$manual"
# An option of --help is documented when the page holds it, with groff's
# escaped hyphens.
for option in $("$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  check "the page documents $option" grep -q -- "$escaped" "$manual"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
