#!/bin/sh
# qelcopy reaches the library only through include/qelman.h: none of the
# library's own code (its qel namespace and C-prefixed classes) is
# compiled or linked into the program.
# usage: check_symbols.sh PROGRAM NM
set -eu
program=$1 nm=$2
fail() { echo "FAILED: $*"; exit 1; }
symbols=$("$nm" -C "$program") || fail "$nm cannot read $program"
# The program's own code is there to be seen, so the check below can fail.
printf '%s\n' "$symbols" | grep -q 'qelcopy::' || fail "no qelcopy:: symbol: nm saw nothing"
internal=$(printf '%s\n' "$symbols" |
  grep -E '(^|[^[:alnum:]_])qel::|C(QelMan|CorrectFile|FileSystemLocal|FindFileBase)\b' || true)
[ -z "$internal" ] || fail "library internals in qelcopy: $(printf '%s\n' "$internal" | head -5)"
echo "1 passed, 0 failed"
