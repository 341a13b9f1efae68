#!/bin/bash
# Installs the Debian 12 packages the build and the tests need, as root,
# when any of them is missing.
set -euo pipefail

packages=(
  # the benchmark (bench/): its peers, its measures and its listed card's
  # file system on a loop device
  rsync time strace valgrind e2fsprogs mount util-linux
  cmake g++ make libgtest-dev googletest locales tzdata
  python3 groff-base
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386
  # win64, the packages and the hosts that take them (the Microsoft-ABI
  # host needs clang-cl from clang-tools, lld-link and llvm-dlltool)
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
  dpkg-dev file pkg-config unzip clang clang-tools lld llvm
  libclang-rt-14-dev  # the fuzzers' -fsanitize=fuzzer
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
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
