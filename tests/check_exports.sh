#!/bin/sh
# The library exports only its factory and its version (and, on Linux, the
# copy engine's setters), and a Windows DLL imports nothing beyond the
# system's DLLs.
# usage: check_exports.sh LIBRARY windows OBJDUMP | check_exports.sh LIBRARY native
set -eu
library=$1 target=$2
fail() { echo "FAILED: $*"; exit 1; }
if [ "$target" = windows ]; then
  dump=$("$3" -p "$library")
  exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
            sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
  exports=$(printf '%s\n' "$exports" | sort | tr '\n' ' ')
  [ "$exports" = "CreateQelManClass QelSetTransferExtras QelVersion QelVersionText " ] || fail "exports are: $exports"
  imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'a-z' 'A-Z' | sort)
  for dll in $imports; do
    case $dll in
      KERNEL32.DLL|SHELL32.DLL|MSVCRT.DLL) ;;
      *) fail "imports $dll" ;;
    esac
  done
  echo "exports: $exports; imports: $(echo $imports)"
else
  exports=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRW]$/ {print $3}' | sort | tr '\n' ' ')
  expected="CreateQelManClass QelSetCopyHandlers QelSetCopyOptions QelSetDriveProgressHandler QelSetTransferExtras QelVersion QelVersionText "
  [ "$exports" = "$expected" ] || fail "exports are: $exports"
  echo "exports: $exports"
fi
echo "1 passed, 0 failed"
