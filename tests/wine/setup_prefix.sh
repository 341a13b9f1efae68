#!/bin/sh
# Makes the Wine prefix the win32 tests run in, and presents folders of
# the build as drives, so that tests can query real volume roots: K: for
# the unit tests' cards, L: and M: for the C host's card and work folder.
set -eu
prefix=$1
drives=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all
if [ ! -f "$prefix/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
for letter in k l m; do
  mkdir -p "$drives/drive_$letter"
  ln -sfn "$drives/drive_$letter" "$prefix/dosdevices/$letter:"
done
