#!/bin/sh
# Makes the Wine prefix the win32 tests run in, and presents a folder of
# the build as drive K: so that tests can query a real volume root.
set -eu
prefix=$1
drive_k=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all
mkdir -p "$drive_k"
if [ ! -f "$prefix/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
ln -sfn "$drive_k" "$prefix/dosdevices/k:"
