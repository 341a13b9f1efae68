#!/bin/bash
# Destinations that keep coarser times than the card: FAT32 (two seconds)
# and exFAT through exfat-fuse (whole seconds). The card's files, with
# fractions of a second and odd seconds, are put on the destination by
# cp -p, as an earlier import left them there; the overwrite rules that
# compare times then find each one there already, and a file whose time
# is a few seconds off still counts as another.
# usage: real_drive_times_test.sh DESTINATION_KIND PROGRAM WORK_FOLDER
#   DESTINATION_KIND  fat32 or exfat (drives.sh)
#   WORK_FOLDER       made anew for the run
set -u
destination_kind=$1 program=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/checks.sh"
source "$here/drives.sh"
source "$here/qelcopy_runs.sh"
require_drive "$destination_kind"

drives_clear "$work"
card=$work/card
mkdir -p "$card/DCIM/100CARD"
for number in 1 2 3 4 5; do
  head -c $((number * 1000)) /dev/urandom >"$card/DCIM/100CARD/IMG_000$number.JPG"
  touch -d "2013-05-14 12:00:0$number.37 UTC" "$card/DCIM/100CARD/IMG_000$number.JPG"
done
make_drive "$destination_kind" "$work/destination" || exit 1
destination=$work/destination/mnt
mkdir -p "$destination/DCIM"
cp -rp "$card/DCIM/100CARD" "$destination/DCIM/"
check "the destination keeps coarser times" \
  test "$(stat -c %y "$destination/DCIM/100CARD/IMG_0001.JPG")" != \
       "$(stat -c %y "$card/DCIM/100CARD/IMG_0001.JPG")"

for overwrite in keep-both update skip-not-older; do
  run --json --dry-run --mode mirror --overwrite "$overwrite" "$card" "$destination"
  check "$overwrite: exit 0" exits 0
  if [[ $overwrite == keep-both ]]; then counts="already_imported=5"; else counts="not_newer=5"; fi
  check "$overwrite: every file is there already" python3 "$here/../qelcopy/check_json.py" \
    "$work/out" planned=0 $counts exit_status=0  # counts split on purpose
done

# Three seconds off is another time on every destination.
touch -d "2013-05-14 12:00:04.37 UTC" "$destination/DCIM/100CARD/IMG_0001.JPG"
run --json --dry-run --mode mirror "$card" "$destination"
check "keep-both, another time: exit 0" exits 0
check "keep-both, another time: planned beside it" python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
planned = [pair["destination"] for pair in report["planned"]]
sys.exit(planned != [sys.argv[2]] or report["files"]["already_imported"] != 4)' \
  "$work/out" "$destination/DCIM/100CARD/IMG_0001 (2).JPG"
finish
