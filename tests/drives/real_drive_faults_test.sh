#!/bin/bash
# Faults of real drives, one group of cases per call.
# usage: real_drive_faults_test.sh GROUP PROGRAM WORK_FOLDER
#   GROUP        fault_fs (the pass-through itself), card (a card whose
#                files cannot be read whole), destination (a destination
#                that refuses part of the copy), names (a FAT32 card
#                written by another system)
#   WORK_FOLDER  made anew for the run
# Each case is a cell; cells listed in QEL_DRIVES_KNOWN_FAULTS are
# skipped (known_faults.sh).
set -u
group=$1 program=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/checks.sh"
source "$here/drives.sh"
source "$here/known_faults.sh"
source "$here/qelcopy_runs.sh"

# A card of four 20,000-byte files in one folder, written into FOLDER.
write_card() {  # FOLDER
  local number
  mkdir -p "$1/DCIM/100CARD"
  for number in 1 2 3 4; do
    head -c 20000 /dev/urandom >"$1/DCIM/100CARD/IMG_000$number.JPG"
    touch -d "2013-05-14 12:00:0$number UTC" "$1/DCIM/100CARD/IMG_000$number.JPG"
  done
}

# What a mirror import of CARD into DESTINATION must do when the card
# file NAME cannot be copied whole: fail, name that file, copy the
# others, and leave nothing else behind (no partial file, no temporary
# one).
one_file_fails() {  # CELL CARD DESTINATION NAME
  local cell=$1 card=$2 destination=$3 name=$4 planned
  planned=$(find "$card" -type f | wc -l)
  run --json --mode mirror "$card" "$destination"
  check "$cell: exit 1" exits 1
  check "$cell: the others copied, the one failed" python3 "$here/../qelcopy/check_json.py" \
    "$work/out" planned="$planned" copied=$((planned - 1)) failed=1 exit_status=1
  check "$cell: names the file" python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
sys.exit([file["source"] for file in report["not_copied"]] != [sys.argv[2]])' \
    "$work/out" "$card/DCIM/100CARD/$name"
  check "$cell: leaves only the copies" \
    test "$(find "$destination" -type f | wc -l)" == $((planned - 1))
}

direct_read_differs() {  # FILE ORIGINAL
  ! dd if="$1" iflag=direct bs=1M status=none | cmp -s "$2" -
}
read_fails_with() {  # FILE MESSAGE
  ! cat "$1" >/dev/null 2>"$work/err" && grep -qF "$2" "$work/err"
}
first_byte_differs() {  # FILE ORIGINAL
  cmp "$1" "$2" | grep -q 'differ: byte 1,'
}

# The pass-through does what the tests rely on.
test_fault_fs() {
  require_drive fault_fs
  mkdir -p "$work/backing"
  head -c 10000 /dev/urandom >"$work/data"
  cp "$work/data" "$work/backing/SHORT.JPG"
  cp "$work/data" "$work/backing/BROKEN.JPG"
  cp "$work/data" "$work/backing/HELD.JPG"
  fault_fs_mount "$work/backing" "$work/mnt" --count "$work/count.json" --flip-bit '*FLIP*' \
    --short-read '*SHORT*:1000' --fail '*BROKEN*:read:EIO' --hold '*HELD*:5000:1' || exit 1
  cp "$work/data" "$work/mnt/FLIP.JPG"
  local file=$work/mnt/FLIP.JPG
  check "flip: a cached read sees the written bytes" cmp -s "$work/data" "$file"
  check "flip: an O_DIRECT read sees the flipped bit" direct_read_differs "$file" "$work/data"
  check "flip: a read after POSIX_FADV_DONTNEED sees it" /usr/bin/python3 -c '
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
data = os.read(fd, 20000)
sys.exit(data == open(sys.argv[2], "rb").read() or data[0] != open(sys.argv[2], "rb").read()[0] ^ 1)' \
    "$file" "$work/data"
  check "flip: the backing file holds it" first_byte_differs "$work/backing/FLIP.JPG" "$work/data"
  check "short read: ends at 1000 bytes" test "$(cat "$work/mnt/SHORT.JPG" | wc -c)" == 1000
  check "fail: a read fails with EIO" read_fails_with "$work/mnt/BROKEN.JPG" "Input/output error"
  check "hold: a held read is answered whole" cmp -s "$work/data" "$work/mnt/HELD.JPG"
  check "hold: the hold is made known" test -e "$work/mnt.held"
  /usr/bin/python3 -c 'import os, sys; fd = os.open(sys.argv[1], os.O_WRONLY); os.write(fd, b"x"); os.fsync(fd)' \
    "$work/mnt/SHORT.JPG"
  check "count: a file's opens, bytes and fsyncs" /usr/bin/python3 -c '
import json, sys
counts = json.load(open(sys.argv[1]))
sys.exit(counts["/FLIP.JPG"]["bytes_written"] != 10000 or counts["/SHORT.JPG"]["fsyncs"] != 1
         or counts["/SHORT.JPG"]["bytes_read"] != 1000 or counts["/SHORT.JPG"]["opens"] != 2)' \
    "$work/count.json"
  fault_fs_unmount "$work/mnt"
  check "unmounted" test -z "$(findmnt -n -M "$work/mnt")"
}

# A card file that reads short or fails must never count as copied.
test_card() {
  require_drive fault_fs fat32
  write_card "$work/backing"
  # cell | fault_fs options | the file they break
  local cases=(
    "card-read-eio|--fail *IMG_0002*:read:EIO|IMG_0002.JPG"
    "card-open-enotconn|--fail *IMG_0004*:open:ENOTCONN|IMG_0004.JPG"
    "card-short-read|--short-read *IMG_0003*:1000|IMG_0003.JPG"
  )
  local entry cell options name
  for entry in "${cases[@]}"; do
    IFS='|' read -r cell options name <<<"$entry"
    known_fault "$cell" && continue
    fault_fs_mount "$work/backing" "$work/card" $options || exit 1  # options split on purpose
    one_file_fails "$cell" "$work/card" "$work/dest-$cell" "$name"
    fault_fs_unmount "$work/card"
  done
  # A card that is gone (its driver's connection lost) says so, and the
  # destination is not made.
  if ! known_fault card-gone; then
    fault_fs_mount "$work/backing" "$work/card" --fail '*:getattr:ENOTCONN' || exit 1
    run --json "$work/card" "$work/dest-gone"
    check "card-gone: exit 1" exits 1
    check "card-gone: the cause" python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
sys.exit(report["error"] != "cannot read the card %r: Transport endpoint is not connected" % sys.argv[2])' \
      "$work/out" "$work/card"
    check "card-gone: no destination made" test ! -e "$work/dest-gone"
    fault_fs_unmount "$work/card"
  fi
  # FAT32: the chain of clusters ends before the size does.
  if ! known_fault card-fat32-cut-chain; then
    fat_image "$work/fat/image" "$work/backing" || exit 1
    fat_cut_chain "$work/fat/image" /DCIM/100CARD/IMG_0001.JPG || exit 1
    mount_fat "$work/fat/image" "$work/fat/mnt" || exit 1
    one_file_fails card-fat32-cut-chain "$work/fat/mnt" "$work/dest-cut-chain" IMG_0001.JPG
  fi
  # The same on a locked card (read-only), with the kernel's attribute
  # cache on, as a desktop mounts it: the first run's short read leaves
  # the kernel holding the short size for the driver's attribute time (a
  # second), and a run at once must not take it for the file's.
  if ! known_fault card-fat32-cut-chain-rerun; then
    fat_image "$work/locked/image" "$work/backing" || exit 1
    fat_cut_chain "$work/locked/image" /DCIM/100CARD/IMG_0001.JPG || exit 1
    mount_fat "$work/locked/image" "$work/locked/mnt" ro,attr_timeout=1,entry_timeout=1 || exit 1
    local round
    for round in first again; do
      one_file_fails "card-fat32-cut-chain-$round" "$work/locked/mnt" \
        "$work/dest-locked-$round" IMG_0001.JPG
    done
  fi
}

# A destination that refuses part of the copy.
test_destination() {
  require_drive fault_fs
  write_card "$work/card"
  # cell | fault_fs options | exit | files copied
  local cases=(
    # As a FAT driver does: the mode is the file system's own matter.
    "destination-fchmod-enosys|--fail *:fchmod:ENOSYS|0|4"
    "destination-write-enospc|--fail *:write:ENOSPC|1|0"
    "destination-fsync-eio|--fail *:fsync:EIO|1|0"
  )
  local entry cell options expected copied
  for entry in "${cases[@]}"; do
    IFS='|' read -r cell options expected copied <<<"$entry"
    known_fault "$cell" && continue
    mkdir -p "$work/backing-$cell"
    fault_fs_mount "$work/backing-$cell" "$work/dest" $options || exit 1  # options split on purpose
    run --json --mode mirror "$work/card" "$work/dest/import"
    check "$cell: exit $expected" exits "$expected"
    check "$cell: $copied copied" python3 "$here/../qelcopy/check_json.py" "$work/out" \
      copied="$copied" exit_status="$expected"
    check "$cell: only the copies are there" \
      test "$(find "$work/dest/import" -type f | wc -l)" == "$copied"
    fault_fs_unmount "$work/dest"
  done
}

# Long names that mtools wrote in UTF-16 reach the destination in UTF-8.
test_names() {
  require_drive fat32 tmpfs
  mkdir -p "$work/written/DCIM/100CARD"
  local name
  for name in "café au lait.jpg" "Фото 1.JPG" "IMG_0001.JPG"; do
    echo "card file $name" >"$work/written/DCIM/100CARD/$name"
  done
  known_fault names-fat32-long-names && return
  make_drive fat32 "$work/card" "$work/written" || exit 1
  make_drive tmpfs "$work/dest" || exit 1
  run --mode mirror "$work/card/mnt" "$work/dest/mnt/import"
  check "long names: exit 0" exits 0
  for name in "café au lait.jpg" "Фото 1.JPG" "IMG_0001.JPG"; do
    check "long names: $name arrives" \
      cmp -s "$work/written/DCIM/100CARD/$name" "$work/dest/mnt/import/DCIM/100CARD/$name"
  done
  unmappable_short_name
}

# mtools keeps a name that fits 8.3 as a short name alone, in the card's
# code page ("café.jpg" as CAF\x90.JPG); fusefat lists that byte as it is
# and then cannot find the name (ENOENT). The file is part of the card
# that could not be read: named, and the import is not complete.
unmappable_short_name() {
  known_fault names-fat32-unmappable && return
  mkdir -p "$work/short/DCIM"
  echo one >"$work/short/DCIM/IMG_0001.JPG"
  echo two >"$work/short/DCIM/café.jpg"
  make_drive fat32 "$work/short-card" "$work/short" || exit 1
  local card=$work/short-card/mnt
  run --mode mirror "$card" "$work/dest/mnt/short"
  check "unmappable name: exit 1" exits 1
  check "unmappable name: the other file arrives" \
    cmp -s "$work/short/DCIM/IMG_0001.JPG" "$work/dest/mnt/short/DCIM/IMG_0001.JPG"
  check "unmappable name: named with its cause" grep -qF \
    "but cannot open it: No such file or directory; it is left out" "$work/err"
  run --json --dry-run --mode mirror "$card" "$work/dest/mnt/short-plan"
  check "unmappable name: a dry run exits 1" exits 1
  check "unmappable name: the JSON names it" python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
expected = [(sys.argv[2] + "/DCIM/CAF\udc90.JPG", 2)]
sys.exit([(e["path"], e["error"]) for e in report["unreadable_entries"]] != expected)' \
    "$work/out" "$card"
  large_folder_rescan
}

# A rerun over a card folder of many files checks each file's destination
# as it lists the card, so the listing is read ahead on a thread of its
# own: through the FAT driver too, every file must be found already
# imported and the unmappable name still named, in its place among them.
large_folder_rescan() {
  mkdir -p "$work/large/DCIM"
  local i
  for ((i = 0; i < 150; i++)); do echo "file $i" >"$work/large/DCIM/IMG_$i.JPG"; done
  echo two >"$work/large/DCIM/café.jpg"
  make_drive fat32 "$work/large-card" "$work/large" || exit 1
  local card=$work/large-card/mnt
  run --mode mirror "$card" "$work/dest/mnt/large"
  check "large folder: the first import exits 1" exits 1
  run --json --mode mirror "$card" "$work/dest/mnt/large"
  check "large folder: the rerun exits 1" exits 1
  check "large folder: every file already imported" python3 "$here/../qelcopy/check_json.py" \
    "$work/out" already_imported=150 copied=0 exit_status=1
  check "large folder: the unmappable name named" python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
sys.exit([e["path"] for e in report["unreadable_entries"]] != [sys.argv[2] + "/DCIM/CAF\udc90.JPG"])' \
    "$work/out" "$card"
}

declare -F "test_$group" >/dev/null || { echo "no group $group"; exit 2; }
drives_clear "$work"
"test_$group"
finish_cells
