#!/bin/sh
# Makes the Wine prefix the win32 tests run in, and presents folders of
# the build as drives, so that tests can query real volume roots: K: for
# the unit tests' cards, L: and M: for the C host's card and work folder.
# Then starts the prefix's server for the whole test run: a server left to
# exit on its own, seconds after its last program, can go while the next
# test's program connects, which then fails with "recvmsg: Connection
# reset by peer". Wine's own services start with the server's first
# program, here, so that they hold no test's output open while they last;
# the wine_server_stop test ends them all (a server of an interrupted run
# is ended first).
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
wineserver -k 2>/dev/null || true
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1
