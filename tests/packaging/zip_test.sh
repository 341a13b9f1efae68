#!/bin/bash
# Builds the Windows .zip with CPack, checks that it holds what a Windows
# developer needs, its licence included, and unpacks it. The unpacked package stays for the
# Microsoft-ABI host's tests.
# usage: zip_test.sh BUILD_DIR PACKAGE_DIR
#   PACKAGE_DIR  where the zip's one top folder is to be
set -uo pipefail
build=$1 package=$2
source "$(dirname "$0")/../support/checks.sh"

rm -rf "$build/packages" "$package" "$package.unzip"
if ! (cd "$build" && cpack -G ZIP >cpack.log 2>&1); then
  cat "$build/cpack.log"
  check "cpack builds the package" false
  finish
fi
zip=$(echo "$build"/packages/qelman-*.zip)
top=$(basename "$zip" .zip)
contents=$(unzip -Z1 "$zip")
unzip -l "$zip"
for file in bin/qelman.dll bin/qelcopy.exe include/qelman.h lib/libqelman.dll.a lib/qelman.lib \
  lib/cmake/qelman/qelmanConfig.cmake lib/pkgconfig/qelman.pc share/doc/qelman/README.md \
  LICENSE.txt; do
  check "the zip holds $file" grep -qx -- "$top/$file" <<<"$contents"
done
unzip -q "$zip" -d "$package.unzip"
check "the zip unpacks into one folder" test "$(ls "$package.unzip")" = "$top"
mv "$package.unzip/$top" "$package"
rmdir "$package.unzip"
check "the zip's licence is LICENSE" cmp "$package/LICENSE.txt" "$(dirname "$0")/../../LICENSE"
finish
