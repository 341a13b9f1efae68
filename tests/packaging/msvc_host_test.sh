#!/bin/bash
# Compiles and links the Microsoft-ABI host with clang-cl and lld-link
# against an unpacked Windows package (its include/qelman.h, and in the
# import-library mode its lib/qelman.lib), then runs it under Wine on the
# package's bin/qelman.dll, with the card on drive L: and the work folder on
# drive M: of the test prefix.
# usage: msvc_host_test.sh getprocaddress|import-library ARCH PACKAGE WORK DRIVES CLANG_CL LLD_LINK
#   ARCH     i686 or x86_64
#   PACKAGE  the unpacked package's top folder
#   DRIVES   the folder holding drive_l and drive_m
set -euo pipefail
mode=$1 arch=$2 package=$3 work=$4 drives=$5 clang_cl=$6 lld_link=$7
here=$(dirname "$0")
rm -rf "$work"
mkdir -p "$work"

compile=(/c /O2 /Oy- /GS- /GR- /Zl /W4 /WX /clang:-ffreestanding "/I$package/include")
link=(/nologo /entry:HostMain /subsystem:console /nodefaultlib
      "/usr/$arch-w64-mingw32/lib/libkernel32.a")
# No SAFESEH table: MinGW's kernel32 import library has none.
[[ $arch == i686 ]] && link+=(/safeseh:no)
if [[ $mode == import-library ]]; then
  compile+=(/DQEL_HOST_IMPORT_LIBRARY)
  link+=("$package/lib/qelman.lib")
  # The loader finds the DLL along the PATH.
  library=qelman.dll
  export WINEPATH="Z:${package//\//\\}\\bin"
else
  library="Z:${package//\//\\}\\bin\\qelman.dll"
fi

"$clang_cl" --target="$arch-pc-windows-msvc" "${compile[@]}" "/Fo$work/msvc_host.obj" \
  -- "$here/msvc_host/msvc_host.cpp"
"$lld_link" "${link[@]}" "/out:$work/msvc_host.exe" "$work/msvc_host.obj"
exec "$here/../c_host/run_c_host.sh" "$work/msvc_host.exe" "$library" \
  "$drives/drive_l" "$drives/drive_m" 'L:\' 'M:\' wine
