#!/bin/bash
# Installs the Debian 12 packages the build and the tests need, as root,
# when any of them is missing.
# usage: install-dependencies.sh [native]
#   native  only what the Linux build (the library, qelcopy and its tests'
#           programs) needs; without it, also what every other target and
#           test needs
set -euo pipefail

# The Linux build.
native=(cmake g++ make libgtest-dev locales tzdata
  libxxhash-dev  # the copy engine's hash of verified copies (XXH3-128)
  libxml2-dev libssl-dev  # qelcopy --mhl: its XML, and the SHA-512 of its C4 ids
)

# Every other target and test.
rest=(
  python3 groff-base
  # win32, built against Debian's googletest sources and run under Wine
  googletest
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386
  # win64, the packages and the hosts that take them (the Microsoft-ABI
  # host needs clang-cl from clang-tools, lld-link and llvm-dlltool)
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
  dpkg-dev file pkg-config unzip clang clang-tools lld llvm
  libclang-rt-14-dev  # the fuzzers' -fsanitize=fuzzer
  # the tests on real file systems (tests/drives): their makers and FUSE
  # drivers (fuse3 stands in for the fuse that fusefat and exfat-fuse ask)
  dosfstools mtools fusefat exfatprogs exfat-fuse ntfs-3g fuse3 python3-fusepy
  e2fsprogs xfsprogs
  # xxhsum, which checks the checksum lists of verified imports; the
  # benchmarks' peers and measures, and tracing a test run; the
  # benchmark's instruction counts and its listed card's file system on a
  # loop device (mount and losetup)
  xxhash rsync time strace valgrind mount
  libxml2-utils  # xmllint, which validates the --mhl histories against their schemas
  # the capture-date reader's oracles, and the maker of its test movies
  libimage-exiftool-perl exiv2 ffmpeg
)

case ${1:-} in
  native) packages=("${native[@]}") ;;
  "") packages=("${native[@]}" "${rest[@]}") ;;
  *) echo "usage: $0 [native]" >&2; exit 2 ;;
esac

# wine32 is a package of the i386 architecture.
if [[ -z ${1:-} ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=1
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done

if ((${#missing[@]} > 0)) || [[ ${need_update:-0} == 1 ]]; then
  if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  fi
fi
