#!/bin/bash
# Verified imports (qelcopy --verify, --backup), one group of cases per call.
# usage: verified_import_test.sh GROUP PROGRAM WORK_FOLDER
#   GROUP        flip (a destination that stores one file's bytes wrong
#                while the page cache keeps them right), lists (the
#                checksum lists, checked by xxhsum), backups (a card read
#                once into ext4 with backups on exFAT and tmpfs),
#                lookalike (a file of the card file's name, size and time
#                on FAT32, exFAT and NTFS)
#   WORK_FOLDER  made anew for the run
set -u
group=$1 program=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/checks.sh"
source "$here/drives.sh"
source "$here/qelcopy_runs.sh"

# A card of five files of 20,000 to 300,000 bytes in one folder.
write_card() {  # FOLDER
  local number
  mkdir -p "$1/DCIM/100CARD"
  for number in 1 2 3 4 5; do
    head -c $((number * 60000 - 40000)) /dev/urandom >"$1/DCIM/100CARD/IMG_000$number.JPG"
    touch -d "2013-05-14 12:00:0$number UTC" "$1/DCIM/100CARD/IMG_000$number.JPG"
  done
}

# Fields of the last run's --json object, as a Python expression over it
# (`report`, and `copies` by (source name, destination index)) that must
# hold.
json_holds() {  # EXPRESSION
  python3 -c '
import json, os, sys
report = json.load(open(sys.argv[1]))
copies = {(os.path.basename(c["source"]), c["destination_index"]): c for c in report["copies"]}
sys.exit(not eval("(" + sys.argv[2] + ")"))' "$work/out" "$1"
}

# Whether the pass-through's counters (FILE.json) show each of NAMES read
# in full from the drive, SIZE bytes each below MOUNT's folder PREFIX.
read_in_full() {  # COUNTS PREFIX FOLDER NAME...
  local counts=$1 prefix=$2 folder=$3
  shift 3
  python3 -c '
import json, os, sys
counts = json.load(open(sys.argv[1]))
for name in sys.argv[4:]:
    size = os.path.getsize(os.path.join(sys.argv[3], name))
    read = counts.get(sys.argv[2] + name, {}).get("bytes_read", 0)
    if read != size:
        sys.exit("%s: %d of %d bytes read" % (name, read, size))' "$counts" "$prefix" "$folder" "$@"
}

# Whether the backing file of IMG_0002 equals the card's.
stored_right() {  # BACKING
  cmp -s "$work/card/DCIM/100CARD/IMG_0002.JPG" "$1/DCIM/100CARD/IMG_0002.JPG"
}

stored_wrong() { ! stored_right "$1"; }

# The last --json run failed IMG_0002 as it should when its copy on the
# drive differs twice: named, no copy left below BACKING, not safe to
# format.
fails_and_is_named() {  # CELL BACKING
  check "$1: exit 1" exits 1
  check "$1: the file failed and is named" json_holds '
copies[("IMG_0002.JPG", 0)]["state"] == "failed" and not copies[("IMG_0002.JPG", 0)]["verified"]
and [f["message"] for f in report["not_copied"]] == ["the copy on the drive differs from the card"]
and report["files"]["copied"] == 4'
  check "$1: not safe to format, the file named" json_holds '
not report["verdict"]["safe_to_format"]
and report["verdict"]["text"].startswith("do not format the card: 1 of 5 files")
and "IMG_0002.JPG" in report["verdict"]["text"]'
  check "$1: no copy left under its name" test ! -e "$2/DCIM/100CARD/IMG_0002.JPG"
}

# A destination that stores the copy of IMG_0002 with one bit flipped
# while the page cache keeps the bytes written. Without verification that
# copy is wrong and reported copied. With it, the bad copy is read back
# from the drive, found, removed and written again. The pass-through
# flips each new file of that name once, and remembers the files it
# flipped by inode, so the second copy is flipped again, or not where the
# backing file system gave the new file the old one's inode: the file is
# then either copied again, right on the drive and verified, or fails and
# is named, with no copy left and the card not safe to format; never
# reported copied with the wrong bytes. A copy that cannot be read back
# from the drive at all fails twice, the same way. Every other copy is
# read back in full from the drive (the pass-through counts its reads).
test_flip() {
  require_drive fault_fs
  write_card "$work/card"
  mkdir -p "$work/plain"
  fault_fs_mount "$work/plain" "$work/dest" --flip-bit '*IMG_0002*' || exit 1
  run --mode mirror "$work/card" "$work/dest"
  check "flip: without verification the bad copy is taken for copied" exits 0
  check "flip: ... and is wrong on the drive" stored_wrong "$work/plain"
  fault_fs_unmount "$work/dest"

  mkdir -p "$work/verified"
  fault_fs_mount "$work/verified" "$work/dest" --count "$work/count.json" \
    --flip-bit '*IMG_0002*' || exit 1
  run --json --verify --mode mirror "$work/card" "$work/dest"
  if json_holds 'copies[("IMG_0002.JPG", 0)]["state"] == "copied"'; then
    check "flip: copied again: exit 0" exits 0
    check "flip: copied again, and right on the drive" stored_right "$work/verified"
    check "flip: copied again: every copy verified, safe to format" json_holds '
all(copies[("IMG_000%d.JPG" % n, 0)]["verified"] for n in range(1, 6))
and report["verdict"]["safe_to_format"]'
  else
    fails_and_is_named flip "$work/verified"
  fi
  fault_fs_unmount "$work/dest"
  check "flip: each other copy was read in full from the drive" read_in_full "$work/count.json" \
    /DCIM/100CARD/ "$work/verified/DCIM/100CARD" IMG_0001.JPG IMG_0003.JPG IMG_0004.JPG IMG_0005.JPG

  mkdir -p "$work/unreadable"
  fault_fs_mount "$work/unreadable" "$work/dest" --fail '*IMG_0002*:read:EIO' || exit 1
  run --json --verify --mode mirror "$work/card" "$work/dest"
  fails_and_is_named "unreadable copy" "$work/unreadable"
  run --verbose --verify --mode mirror "$work/card" "$work/dest"
  check "unreadable copy: the summary names it" \
    grep -q "IMG_0002.JPG.*the copy on the drive differs from the card" "$work/err"
  check "unreadable copy: never says copied" bash -c "! grep -q 'copied .*IMG_0002' '$work/out'"
  check "unreadable copy: do not format" grep -q "^do not format the card: " "$work/out"
  fault_fs_unmount "$work/dest"
}

# xxhsum -c passes on the list of a clean verified import, and fails once
# one byte of one copy changed.
test_lists() {
  command -v xxhsum >/dev/null || { echo "skipped: xxhsum is not installed (Debian: xxhash)"; exit 77; }
  write_card "$work/card"
  mkdir -p "$work/backup"
  run --verify --backup "$work/backup" "$work/card" "$work/dest"
  check "lists: exit 0" exits 0
  check "lists: safe to format" \
    grep -qx "the card is safe to format: all 5 files verified in 2 destinations" "$work/out"
  local root
  for root in "$work/dest" "$work/backup"; do
    check "lists: one list in $root" test "$(ls "$root"/qelcopy-*.xxh128 | wc -l)" == 1
    check "lists: xxhsum -c passes in $root" \
      bash -c "cd '$root' && xxhsum -c --quiet qelcopy-*.xxh128"
    check "lists: five lines in $root" test "$(wc -l <"$root"/qelcopy-*.xxh128)" == 5
  done
  local copy
  copy=$(find "$work/dest" -name IMG_0003.JPG)
  # One byte changed on the drive, its size and time as they were.
  touch -r "$copy" "$work/time"
  printf '\x55' | dd of="$copy" bs=1 seek=1000 conv=notrunc status=none
  touch -r "$work/time" "$copy"
  check "lists: xxhsum -c fails after one byte changed" \
    bash -c "cd '$work/dest' && ! xxhsum -c --quiet qelcopy-*.xxh128 2>/dev/null"
  # A run again compares what is there, and finds the change: the files
  # the library leaves out as not newer (update), and those kept for lack
  # of an answer (ask mode, which hands every file to the copy, so a
  # backup gets it too); the verdict is never told with exit 0.
  local again
  for again in "--overwrite update|1" "--overwrite ask --backup $work/backup|3"; do
    run --verify ${again%|*} "$work/card" "$work/dest"  # split on purpose
    check "lists: a run again (${again%|*}) does not say safe to format" \
      grep -q "^do not format the card: 1 of 5 files.*IMG_0003.JPG" "$work/out"
    check "lists: ... and exits ${again#*|}" exits "${again#*|}"
  done
  # Keep-both, the default, takes the changed copy for another file: the
  # card file arrives beside it, verified.
  run --verify "$work/card" "$work/dest"
  check "lists: keep-both: exit 0" exits 0
  check "lists: keep-both: the card file beside the changed copy" \
    cmp "$work/card/DCIM/100CARD/IMG_0003.JPG" "${copy%.JPG} (2).JPG"
  check "lists: keep-both: safe to format" \
    grep -qx "the card is safe to format: all 5 files verified in 1 destination" "$work/out"
}

# A look-alike on each drive kind that qelcopy may copy onto: a file of
# the card file's name, size and time, other bytes. With --verify it is
# another file: in the main destination the card file arrives beside it as
# "(2)", verified, and a run again finds it there; in a backup it fails that
# backup, named, and stays.
test_lookalike() {
  require_drive fat32 exfat ntfs
  write_card "$work/card"
  local kind place card=$work/card/DCIM/100CARD/IMG_0002.JPG
  for kind in fat32 exfat ntfs; do
    make_drive "$kind" "$work/$kind" || exit 1
    place=$work/$kind/mnt/DCIM/100CARD/IMG_0002.JPG
    mkdir -p "$(dirname "$place")"
    head -c "$(stat -c %s "$card")" /dev/zero >"$place"
    touch -r "$card" "$place"
    run --json --verify --mode mirror "$work/card" "$work/$kind/mnt"
    check "$kind: exit 0" exits 0
    check "$kind: the card file beside it, verified; safe to format" json_holds '
copies[("IMG_0002.JPG", 0)]["destination"].endswith("IMG_0002 (2).JPG")
and copies[("IMG_0002.JPG", 0)]["verified"] and report["verdict"]["safe_to_format"]'
    check "$kind: its bytes" cmp "$card" "${place%.JPG} (2).JPG"
    check "$kind: the look-alike stays" cmp -s "$place" <(head -c "$(stat -c %s "$card")" /dev/zero)
    run --json --verify --mode mirror "$work/card" "$work/$kind/mnt"
    check "$kind: again: nothing copied, safe to format" json_holds '
report["files"]["copied"] == 0 and report["verdict"]["safe_to_format"]'
    check "$kind: again: no third copy" test ! -e "${place%.JPG} (3).JPG"
    # As a backup of an import into a new folder.
    run --json --verify --mode mirror --backup "$work/$kind/mnt" "$work/card" "$work/main-$kind"
    check "$kind: backup: exit 1" exits 1
    check "$kind: backup: the look-alike fails that backup, named" json_holds '
copies[("IMG_0002.JPG", 1)]["state"] == "failed"
and any(f["message"].startswith("backup ") and "IMG_0002.JPG" in f["message"]
        and "different file" in f["message"] for f in report["not_copied"])
and not report["verdict"]["safe_to_format"]'
    check "$kind: backup: the look-alike stays" cmp -s "$place" <(head -c "$(stat -c %s "$card")" /dev/zero)
  done
}

# A card on the pass-through, imported into ext4 with backups on exFAT
# and tmpfs: the three trees equal the card, and the card was read once.
test_backups() {
  require_drive fault_fs ext4 exfat tmpfs
  write_card "$work/card-backing"
  fault_fs_mount "$work/card-backing" "$work/card" --count "$work/card-count.json" || exit 1
  make_drive ext4 "$work/main" || exit 1
  make_drive exfat "$work/exfat" || exit 1
  make_drive tmpfs "$work/tmpfs" || exit 1
  run --json --verify --mode mirror --backup "$work/exfat/mnt" --backup "$work/tmpfs/mnt" \
    "$work/card" "$work/main/mnt"
  check "backups: exit 0" exits 0
  check "backups: safe to format" json_holds '
report["verdict"]["text"] == "the card is safe to format: all 5 files verified in 3 destinations"'
  local root
  for root in "$work/main/mnt" "$work/exfat/mnt" "$work/tmpfs/mnt"; do
    check "backups: $root equals the card" diff -r "$work/card-backing" "$root" -x 'qelcopy-*' -x lost+found
  done
  fault_fs_unmount "$work/card"
  check "backups: the card read once" read_in_full "$work/card-count.json" /DCIM/100CARD/ \
    "$work/card-backing/DCIM/100CARD" IMG_0001.JPG IMG_0002.JPG IMG_0003.JPG IMG_0004.JPG IMG_0005.JPG
  # A backup on a drive that is not mounted (its parent is not there) is
  # refused, named, before anything is copied anywhere.
  fault_fs_mount "$work/card-backing" "$work/card" || exit 1
  rm -rf "$work/main/mnt/DCIM"
  run --verify --mode mirror --backup "$work/exfat/mnt" --backup "$work/gone/mnt" \
    "$work/card" "$work/main/mnt"
  check "backups: a backup whose drive is not mounted is refused" exits 2
  check "backups: ... named" grep -q "'$work/gone/mnt' cannot be made" "$work/err"
  check "backups: ... before anything is copied" test ! -e "$work/main/mnt/DCIM"
  run --verify --mode mirror "$work/card" "$work/main/mnt"
  check "backups: imported again without backups" exits 0
  # A backup added on a later run, on exFAT, is made and filled by a plain
  # run in every mode: the files there already still reach it, verified.
  local mode wanted
  for mode in keep-both ask replace update skip-not-older; do
    wanted=0
    [[ $mode == ask ]] && wanted=3  # nobody answers the questions
    run --json --verify --mode mirror --overwrite "$mode" --backup "$work/exfat/mnt/$mode" \
      "$work/card" "$work/main/mnt"
    check "backups: $mode: a new backup: exit $wanted" exits "$wanted"
    check "backups: $mode: filled, verified, safe to format" json_holds '
all(copies[("IMG_000%d.JPG" % n, 1)]["state"] == "copied" and copies[("IMG_000%d.JPG" % n, 1)]["verified"]
    for n in range(1, 6))
and report["verdict"]["text"] == "the card is safe to format: all 5 files verified in 2 destinations"'
    check "backups: $mode: the backup equals the card" \
      diff -r "$work/card-backing" "$work/exfat/mnt/$mode" -x 'qelcopy-*'
  done
  fault_fs_unmount "$work/card"
}

drives_clear "$work"
case $group in
  flip) test_flip ;;
  lists) test_lists ;;
  backups) test_backups ;;
  lookalike) test_lookalike ;;
  *) echo "no group '$group'"; exit 2 ;;
esac
finish
