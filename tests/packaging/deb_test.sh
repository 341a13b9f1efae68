#!/bin/bash
# Builds the .deb with CPack, checks what it holds and what it depends on,
# unpacks it into a throwaway root, checks its header's version, its
# licence and its manual page, and runs the unpacked qelcopy: its version and an import of its
# sample card. The root stays for the consumer tests.
# usage: deb_test.sh BUILD_DIR ROOT LIBDIR VERSION SOVERSION
#   LIBDIR  the library folder below the prefix (lib/<multiarch>)
set -uo pipefail
build=$1 root=$2 libdir=$3 version=$4 soversion=$5
source "$(dirname "$0")/../support/checks.sh"

rm -rf "$build/packages" "$root"
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
  cat "$build/cpack.log"
  check "cpack builds the package" false
  finish
fi
deb=$(echo "$build"/packages/qelman_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
echo "$contents"
lib=./usr/$libdir
for file in "$lib/libqelman.so.$soversion" "$lib/libqelman.so.$version" "$lib/libqelman.so" \
  ./usr/include/qelman.h "$lib/cmake/qelman/qelmanConfig.cmake" \
  "$lib/cmake/qelman/qelmanConfigVersion.cmake" "$lib/cmake/qelman/qelmanTargets.cmake" \
  "$lib/pkgconfig/qelman.pc" ./usr/bin/qelcopy ./usr/share/man/man1/qelcopy.1.gz \
  ./usr/share/doc/qelman/README.md ./usr/share/doc/qelman/copyright; do
  check "the package holds $file" grep -qx -- "$file" <<<"$contents"
done
check "the library's soname is libqelman.so.$soversion" \
  grep -q "SONAME *libqelman.so.$soversion\$" < <(objdump -p "$build/libqelman.so.$version")
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
check "dpkg-shlibdeps found the C and C++ runtimes" grep -q "libc6.*libstdc++6" <<<"$depends"
check "dpkg-shlibdeps found the hash library" grep -q "libxxhash0" <<<"$depends"
check "the package is named qelman $version" \
  test "$(dpkg-deb -f "$deb" Package Version | tr '\n' ' ')" = "Package: qelman Version: $version "

dpkg -x "$deb" "$root"
check "the header's version is the package's" \
  grep -qx "#define QEL_VERSION_TEXT \"$version\"" "$root/usr/include/qelman.h"
copyright=$root/usr/share/doc/qelman/copyright
check "the copyright file is in Debian's machine-readable format" \
  grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$copyright"
# Its licence paragraph, without the one-space margin and with " ." as an
# empty line, is LICENSE below its copyright line.
licence=$(dirname "$0")/../../LICENSE
check "the copyright file licenses every file under LICENSE's terms as Expat" \
  diff <(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
       <(tail -n +5 "$licence")
check "the copyright file names LICENSE's holders" \
  grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$licence")" "$copyright"
# The manual page is the source's, and man finds it by name where the
# package puts it.
page=$root/usr/share/man/man1/qelcopy.1.gz
check "the packaged manual page is the source's" \
  cmp -s <(gzip -dc "$page") "$(dirname "$0")/../../tools/qelcopy/qelcopy.1"
check "man qelcopy finds the packaged page" \
  test "$(MANPATH=$root/usr/share/man man -w qelcopy 2>/dev/null)" = "$page"
export LD_LIBRARY_PATH=$root/usr/$libdir
check "the unpacked qelcopy tells its version" \
  test "$("$root/usr/bin/qelcopy" --version)" = "qelcopy $version"
# The sample card written into a card folder, imported into day folders.
sample=$root.sample
rm -rf "$sample"
mkdir -p "$sample"
"$root/usr/bin/qelcopy" --sample "$sample/card" "$sample/pictures" </dev/null
check "the unpacked qelcopy imports its sample card" test $? = 0
check "the sample arrived in day folders" \
  test -n "$(find "$sample/pictures" -path '*/[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]/*' -type f)"
finish
