#!/bin/bash
# Imports of a camera card on a real drive into a real drive, in day and
# in mirror mode, each run three times: every file arrives byte for byte
# with its time as the destination's file system keeps it, and a second
# run with the default options, and a third in update mode, copy nothing
# and succeed.
# usage: real_drive_import_test.sh CARD_KIND DESTINATION_KIND PROGRAM WORK_FOLDER
#   CARD_KIND         fat32 or exfat
#   DESTINATION_KIND  fat32, exfat, ntfs, ext4, xfs or tmpfs (drives.sh)
#   WORK_FOLDER       made anew for the run
# Each case is a cell named CARD-to-DESTINATION-MODE (the import),
# ...-MODE-flush (the import flushed the destination's loop device, where
# it has one), ...-MODE-rerun or ...-MODE-rerun-update; the last three
# need the import. Cells listed in QEL_DRIVES_KNOWN_FAULTS are skipped
# (known_faults.sh).
set -u
card_kind=$1 destination_kind=$2 program=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/checks.sh"
source "$here/drives.sh"
source "$here/known_faults.sh"
source "$here/qelcopy_runs.sh"
require_drive "$card_kind" "$destination_kind"

drives_clear "$work"

# The time each destination keeps, in nanoseconds: FAT and exfat-fuse
# round down to 2 s and 1 s, NTFS to 100 ns.
declare -A precision=([fat32]=2000000000 [exfat]=1000000000 [ntfs]=100 [ext4]=1 [xfs]=1
  [tmpfs]=1)

# The card: DCIM/100CARD and DCIM/101CARD as a camera writes them, two
# names in both on one day (in day mode they meet in one folder), sizes
# from 0 to 300 KB around the page size, times with fractions of a second
# on three days, at noon UTC, when every zone agrees on the day.
write_card() {  # FOLDER
  local sizes=(0 1 511 4095 4096 4097 65536 100000 299999 307200)
  local names=() number
  for number in $(seq -w 1 12); do names+=("DCIM/100CARD/IMG_00$number.JPG"); done
  names+=(DCIM/100CARD/IMG_0013.PNG DCIM/100CARD/MVI_0014.MOV DCIM/100CARD/IMG_0015.JPG)
  # The 16th and 17th file share the day of the 1st and 2nd, and their names.
  names+=(DCIM/101CARD/IMG_0001.JPG DCIM/101CARD/IMG_0002.JPG)
  for number in $(seq 103 112); do names+=("DCIM/101CARD/IMG_0$number.JPG"); done
  names+=(DCIM/101CARD/SCAN.TIF MISC/NOTES.PDF MISC/EMPTY.TXT)
  local index name
  for index in "${!names[@]}"; do
    name=$1/${names[index]}
    mkdir -p "$(dirname "$name")"
    head -c "${sizes[index % ${#sizes[@]}]}" /dev/urandom >"$name"
    [[ $name == */EMPTY.TXT ]] && : >"$name"
    touch -d "2013-05-$((14 + index % 3)) 12:00:$(printf %02d $((index + 1))).37 UTC" "$name"
  done
}

# Each file below FOLDER with its size and time, for comparing runs.
snapshot() { (cd "$1" && find . -type f -printf '%p %s %T@\n' | sort); }

import_cell() {  # MODE CARD DESTINATION
  local mode=$1 card=$2 destination=$3 cell=$card_kind-to-$destination_kind-$1
  local planned
  planned=$(find "$card" -type f | wc -l)
  if known_fault "$cell"; then
    local part
    for part in -flush -rerun -rerun-update; do skip_cell "$cell$part" "its import is a known fault"; done
    return
  fi
  local device flushes
  device=$(drive_device "$work/destination/mnt") && flushes=$(loop_flushes "$device")
  run --json --mode "$mode" "$card" "$destination"
  check "$cell: exit 0" exits 0
  # A success means the copies are on the disk, not only in its cache.
  if [[ -n $device ]] && ! known_fault "$cell-flush"; then
    check "$cell-flush: the destination's device was flushed" \
      test "$(loop_flushes "$device")" -gt "$flushes"
  fi
  check "$cell: every file copied byte for byte" python3 "$here/../qelcopy/check_json.py" \
    "$work/out" planned="$planned" copied="$planned" exit_status=0
  check "$cell: every file in its place, with its time" python3 "$here/check_import.py" \
    "$work/out" "$card" "$destination" "$mode" "${precision[$destination_kind]}"
  [[ $mode == day ]] && check "$cell: same names of one day both kept" \
    test "$(find "$destination" -name 'IMG_000[12] (2).JPG' | wc -l)" == 2

  # The default (keep-both) and update mode leave files out before they
  # plan them: the same file at the destination's precision.
  rerun_cell "$cell-rerun" "$mode" "$card" "$destination" "planned=0 already_imported=$planned"
  rerun_cell "$cell-rerun-update" "$mode" "$card" "$destination" "planned=0 not_newer=$planned" \
    --overwrite update
}

# The same import again, with OPTIONS: it copies nothing, succeeds and
# leaves the destination as it was. COUNTS are further NAME=VALUE
# expectations of check_json.py.
rerun_cell() {  # CELL MODE CARD DESTINATION COUNTS [OPTIONS...]
  local cell=$1 mode=$2 card=$3 destination=$4 counts=$5 before
  shift 5
  known_fault "$cell" && return
  before=$(snapshot "$destination")
  run --json --mode "$mode" "$@" "$card" "$destination"
  check "$cell: exit 0" exits 0
  check "$cell: nothing copied" python3 "$here/../qelcopy/check_json.py" \
    "$work/out" $counts copied=0 failed=0 exit_status=0  # counts split on purpose
  check "$cell: the destination is unchanged" test "$(snapshot "$destination")" == "$before"
}

write_card "$work/written"
make_drive "$card_kind" "$work/card" "$work/written" || exit 1
make_drive "$destination_kind" "$work/destination" || exit 1
for mode in day mirror; do
  import_cell "$mode" "$work/card/mnt" "$work/destination/mnt/$mode"
done
finish_cells
