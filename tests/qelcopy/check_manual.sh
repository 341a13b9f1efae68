#!/bin/bash
# The manual page formats without a warning, names the program's version,
# and documents every option that --help lists.
# usage: check_manual.sh MANUAL PROGRAM VERSION
set -eu
manual=$1 program=$2 version=$3
source "$(dirname "$0")/../support/checks.sh"
warnings=$(groff -man -ww -z "$manual" 2>&1)
check "groff finds nothing to warn about: $warnings" test -z "$warnings"
check "the page names version $version" grep -q "\"qelcopy $version\"" "$manual"
# An option of --help is documented when the page holds it, with groff's
# escaped hyphens.
for option in $("$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  check "the page documents $option" grep -q -- "$escaped" "$manual"
done
finish
