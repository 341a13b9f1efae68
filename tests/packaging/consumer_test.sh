#!/bin/bash
# Builds a host project against an installed tree, as a Linux project takes
# the library, and runs one real transfer by day with it.
# usage: consumer_test.sh cmake|pkg-config PREFIX WORK
#   PREFIX  the installed tree's prefix (/usr of an unpacked package)
#   WORK    made anew for the run
set -euo pipefail
kind=$1 prefix=$2 work=$3
sources=$(dirname "$0")/consumer
rm -rf "$work"
mkdir -p "$work/card/DCIM/100TEST"

if [[ $kind == cmake ]]; then
  cmake -S "$sources" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log"
  cmake --build "$work/build" >"$work/build.log"
  host=$work/build/transfer_by_day
else
  pc=$(dirname "$(find "$prefix" -name qelman.pc)")
  export PKG_CONFIG_PATH=$pc
  # shellcheck disable=SC2046 # the flags are words
  cc -std=c11 -Wall -Wextra -Werror "$sources/transfer_by_day.c" -o "$work/transfer_by_day" \
    $(pkg-config --cflags --libs qelman)
  export LD_LIBRARY_PATH=$(pkg-config --variable=libdir qelman)
  host=$work/transfer_by_day
fi

echo picture >"$work/card/DCIM/100TEST/P0001.JPG"
touch -d "2013-05-14 12:00:00 UTC" "$work/card/DCIM/100TEST/P0001.JPG"
"$host" "$work/card" "$work/pictures"
# The day folder in any of the orders a locale may give.
for folder in 05142013 14052013 20130514; do
  if cmp -s "$work/card/DCIM/100TEST/P0001.JPG" "$work/pictures/$folder/P0001.JPG"; then
    echo "1 passed, 0 failed"
    exit 0
  fi
done
echo "FAILED: the picture is not in its day folder"
find "$work/pictures"
exit 1
