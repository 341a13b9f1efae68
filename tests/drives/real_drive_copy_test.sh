#!/bin/bash
# What a copy onto a real drive must hold, one group of cases per call.
# usage: real_drive_copy_test.sh GROUP PROGRAM WORK_FOLDER
#   GROUP        concurrent-KIND (two imports at once into one folder of
#                a KIND drive: exfat, fat32 or ext4), causes (failures
#                named with their Linux cause), modes (the copies' modes
#                from a card that shows every file as 0777), own-card (the
#                card as its own destination), many-small-KIND (a card
#                of many small files imported onto a KIND drive: fat32,
#                exfat or ntfs), pulled-card-KIND (a card pulled during
#                an import onto a KIND drive), refused-names-KIND (names
#                a KIND drive refuses)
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

# COUNT files DCIM/100CARD/IMG_0001.JPG ... of SIZE random bytes each in
# FOLDER, all at noon UTC on one day.
write_card() {  # FOLDER COUNT SIZE
  local number name
  mkdir -p "$1/DCIM/100CARD"
  for number in $(seq -f %04g 1 "$2"); do
    name=$1/DCIM/100CARD/IMG_$number.JPG
    head -c "$3" /dev/urandom >"$name"
    touch -d "2013-05-14 12:00:00 UTC" "$name"
  done
}

# Each file a --json REPORT counts as copied holds its card file's bytes.
copies_hold_their_cards_bytes() {  # REPORT
  python3 - "$1" <<'EOF'
import filecmp, json, sys
report = json.load(open(sys.argv[1]))
left_out = {file["source"] for file in report["not_copied"]}
wrong = [pair["destination"] for pair in report["planned"] if pair["source"] not in left_out
         and not filecmp.cmp(pair["source"], pair["destination"], shallow=False)]
if wrong:
    print("check: %d copied, but holding another file's bytes:" % len(wrong), wrong[:5])
    sys.exit(1)
EOF
}

# Nothing of the copy engine's own is left: no temporary file, and no
# empty placeholder under a real name.
nothing_left_over() {  # FOLDER
  test -z "$(find "$1" -name '.~qel-*' -o -type f -empty)"
}

# Two cards of 150 files with the same names, sizes and day, imported at
# the same moment into one day folder with the default overwrite mode and
# nobody to answer: each name is copied by at least one of them, and every
# file either reports copied holds its own card's bytes. Where one import
# looks at a name while the other is still writing it (its placeholder,
# or its copy before the card's time is set), it finds another file there
# and keeps both, so a name may arrive twice.
test_concurrent() {  # KIND
  local kind=$1 cell=concurrent-$1
  require_drive "$kind"
  known_fault "$cell" && return
  write_card "$work/card-a" 150 20000
  write_card "$work/card-b" 150 20000
  make_drive "$kind" "$work/destination" || exit 1
  local destination=$work/destination/mnt/photos
  "$program" --json --mode day "$work/card-a" "$destination" >"$work/a.json" 2>"$work/a.err" \
    </dev/null &
  local first=$!
  "$program" --json --mode day "$work/card-b" "$destination" >"$work/b.json" 2>"$work/b.err" \
    </dev/null
  wait "$first"
  status=$?  # for on_failure
  check "$cell: the first import's copies hold its card's bytes" \
    copies_hold_their_cards_bytes "$work/a.json"
  check "$cell: the second import's copies hold its card's bytes" \
    copies_hold_their_cards_bytes "$work/b.json"
  check "$cell: every name copied" python3 -c '
import json, os, sys
names = set()
for report in map(json.load, map(open, sys.argv[1:])):
    left_out = {file["source"] for file in report["not_copied"]}
    names |= {os.path.basename(pair["source"]) for pair in report["planned"]
              if pair["source"] not in left_out}
sys.exit(len(names) != 150)' "$work/a.json" "$work/b.json"
  check "$cell: nothing left over" nothing_left_over "$destination"
}

# A card of 200 small files on four days, imported onto a KIND drive:
# past a request's first pairs its small files are copied and put in
# place on threads of their own, where three processors or more let them,
# each as the drive allows (a placeholder first on FAT and exFAT); every
# copy arrives byte for byte with its time, and nothing else is left.
test_many_small() {  # KIND
  local kind=$1 cell=many-small-$1
  require_drive "$kind"
  known_fault "$cell" && return
  declare -A precision=([fat32]=2000000000 [exfat]=1000000000 [ntfs]=100)
  local number name
  mkdir -p "$work/card/DCIM/100CARD"
  for number in $(seq -f %04g 1 200); do
    name=$work/card/DCIM/100CARD/IMG_$number.JPG
    head -c $((500 + 10#$number * 97)) /dev/urandom >"$name"
    touch -d "2013-05-$((14 + 10#$number % 4)) 12:$((10#$number % 60)):07.25 UTC" "$name"
  done
  make_drive "$kind" "$work/destination" || exit 1
  local destination=$work/destination/mnt/import
  run --json --mode mirror "$work/card" "$destination"
  check "$cell: exit 0" exits 0
  check "$cell: every file copied" python3 "$here/../qelcopy/check_json.py" \
    "$work/out" planned=200 copied=200 exit_status=0
  check "$cell: every file in its place, with its time" python3 "$here/check_import.py" \
    "$work/out" "$work/card" "$destination" mirror "${precision[$kind]}"
  check "$cell: nothing left over" nothing_left_over "$destination"
  local processors
  processors=$(nproc)
  ((processors < 3)) && skip_cell "$cell-ahead" "copies ahead need three processors, $processors here"
}

# The Linux cause of a failed file, in words, in the JSON object.
failure_says() {  # REPORT FILE_GLOB SYSTEM_ERROR MESSAGE
  python3 - "$@" <<'EOF'
import fnmatch, json, sys
report, pattern, system_error, message = sys.argv[1:]
failed = [file for file in json.load(open(report))["not_copied"] if file["reason"] == "failed"]
found = [file for file in failed if fnmatch.fnmatch(file["destination"], pattern)]
if not found or any(file["system_error"] != int(system_error) or file["message"] != message
                    for file in found):
    print("check: failures:", [(f["destination"], f["system_error"], f["message"]) for f in failed[:3]])
    sys.exit(1)
EOF
}

test_causes() {
  require_drive fault_fs tmpfs fat32
  write_card "$work/card" 4 20000
  # A FAT32 card whose file's chain of clusters ends before its size: it
  # fails in words, and an update-mode rerun still has it to copy.
  if ! known_fault causes-damaged-card-file; then
    fat_image "$work/fat/image" "$work/card" || exit 1
    fat_cut_chain "$work/fat/image" /DCIM/100CARD/IMG_0001.JPG || exit 1
    mount_fat "$work/fat/image" "$work/fat/mnt" || exit 1
    local run_kind
    for run_kind in import update; do
      run --json --mode mirror --overwrite update "$work/fat/mnt" "$work/dest-damaged"
      check "causes-damaged-card-file: $run_kind: exit 1" exits 1
      check "causes-damaged-card-file: $run_kind: in words" failure_says "$work/out" \
        '*IMG_0001.JPG' 0 "the card gave fewer bytes than its size: it may be damaged"
    done
  fi
  # A card whose driver stopped answering while a file was read.
  if ! known_fault causes-card-gone; then
    fault_fs_mount "$work/card" "$work/broken-card" --fail '*IMG_0002*:read:ENOTCONN' || exit 1
    run --json --mode mirror "$work/broken-card" "$work/dest-card-gone"
    check "causes-card-gone: exit 1" exits 1
    check "causes-card-gone: in words" failure_says "$work/out" '*IMG_0002.JPG' 107 \
      "the card was removed or stopped answering (Transport endpoint is not connected (ENOTCONN))"
    fault_fs_unmount "$work/broken-card"
  fi
  # The final flush of the folders that received the copies fails: none
  # of them is copied, and the counts say so.
  if ! known_fault causes-final-sync; then
    mkdir -p "$work/backing"
    fault_fs_mount "$work/backing" "$work/dest" --fail '*:fsyncdir:EIO' || exit 1
    run --json --mode mirror "$work/card" "$work/dest/import"
    check "causes-final-sync: exit 1" exits 1
    check "causes-final-sync: all four failed" python3 "$here/../qelcopy/check_json.py" \
      "$work/out" copied=0 failed=4 exit_status=1
    check "causes-final-sync: in words" failure_says "$work/out" '*' 5 \
      "the destination drive was removed or stopped answering (Input/output error (EIO))"
    fault_fs_unmount "$work/dest"
  fi
  # A file where a day folder must go.
  if ! known_fault causes-file-for-folder; then
    make_drive tmpfs "$work/tmpfs" || exit 1
    # The day folder's name, in the locale's order, from a dry run.
    run --json --dry-run --mode day "$work/card" "$work/tmpfs/mnt/day"
    local folder
    folder=$(python3 -c 'import json, os, sys
print(os.path.dirname(json.load(open(sys.argv[1]))["planned"][0]["destination"]))' "$work/out")
    mkdir -p "$(dirname "$folder")" && echo "not a folder" >"$folder"
    run --json --mode day "$work/card" "$work/tmpfs/mnt/day"
    check "causes-file-for-folder: exit 1" exits 1
    check "causes-file-for-folder: names the file" failure_says "$work/out" '*' 20 \
      "'$folder' is a file where a folder must go"
  fi
}

# A card whose driver ends (killed) or that is unmounted lazily (pulled
# while mounted) midway through a file's copy onto a KIND drive: each
# failure is put on the card, in words. FUSE to FUSE, the copy is the
# kernel's, whose error names neither file.
test_pulled_card() {  # KIND
  require_drive fault_fs "$1"
  known_fault "pulled-card-$1" && return
  write_card "$work/card" 4 2100000
  make_drive "$1" "$work/dest" || exit 1
  local way card=$work/pulled
  for way in killed unmounted; do
    rm -f "$card.held"
    fault_fs_mount "$work/card" "$card" --hold '*IMG_0002*:1000000:3' || exit 1
    "$program" --json --mode mirror "$card" "$work/dest/mnt/$way" >"$work/out" 2>"$work/err" &
    local copy=$!
    for _ in $(seq 100); do [[ -e $card.held ]] && break; sleep 0.1; done
    if [[ $way == killed ]]; then
      kill -KILL "${fault_fs_pids[$card]}"
      wait "${fault_fs_pids[$card]}" 2>/dev/null
      unset "fault_fs_pids[$card]"
    else
      umount -l "$card"
    fi
    wait "$copy"
    status=$?
    check "pulled-card-$1: $way: exit 1" exits 1
    check "pulled-card-$1: $way: each failure put on the card" python3 - "$work/out" "$way" <<'EOF2'
import json, sys
report, way = json.load(open(sys.argv[1])), sys.argv[2]
said = {"killed": "the card was removed or stopped answering (Transport endpoint is not connected (ENOTCONN))",
        "unmounted": "the card folder '%s/DCIM/100CARD' is no longer there: the card may have been removed"
                     % report["source"]}[way]
failed = [file["message"] for file in report["not_copied"]]
sys.exit(not failed or any(message != said for message in failed) or
         report["files"]["copied"] + len(failed) != 4)
EOF2
    fault_fs_unmount "$card"
  done
}

# A Linux folder's names that a KIND drive refuses (NTFS mounted with
# windows_names, as desktops mount it): the drive's refusal said with its
# characters, never as a missing file, and the other files copied.
test_refused_names() {  # KIND
  require_drive "$1"
  known_fault "refused-names-$1" && return
  mkdir -p "$work/folder/DCIM/a:b" "$work/folder/DCIM/plain"
  local name
  for name in "a:b.jpg" "what?.jpg" "fine.jpg" "a:b/inside.jpg" "café.jpg"; do
    echo "card file $name" >"$work/folder/DCIM/$name"
  done
  make_drive "$1" "$work/dest" || exit 1
  if [[ $1 == ntfs ]]; then
    umount "$work/dest/mnt" && ntfs-3g -o "$fuse_no_cache,windows_names" "${drives_loops[-1]}" \
      "$work/dest/mnt" || exit 1
  fi
  run --json --mode mirror "$work/folder" "$work/dest/mnt/import"
  check "refused-names-$1: exit 1" exits 1
  check "refused-names-$1: the allowed name arrives" \
    cmp -s "$work/folder/DCIM/fine.jpg" "$work/dest/mnt/import/DCIM/fine.jpg"
  local refused="(FAT, exFAT and NTFS drives refuse \" * / : < > ? \\ | and control characters)"
  check "refused-names-$1: a name" failure_says "$work/out" '*/a:b.jpg' "$(errno_of "$1")" \
    "the destination drive does not allow ':' in the name 'a:b.jpg' $refused"
  check "refused-names-$1: another character" failure_says "$work/out" '*/what?.jpg' \
    "$(errno_of "$1")" "the destination drive does not allow '?' in the name 'what?.jpg' $refused"
  check "refused-names-$1: a folder's name" failure_says "$work/out" '*/inside.jpg' \
    "$(errno_of "$1")" "the destination drive does not allow ':' in the name 'a:b' $refused"
  # fusefat writes no letter outside ASCII; the others do.
  if [[ $1 == fat32 ]]; then
    check "refused-names-$1: a letter outside ASCII" failure_says "$work/out" '*/café.jpg' 1 \
      "the destination drive does not allow the name 'café.jpg' (some FAT drivers refuse letters outside ASCII)"
  else
    check "refused-names-$1: a letter outside ASCII arrives" \
      cmp -s "$work/folder/DCIM/café.jpg" "$work/dest/mnt/import/DCIM/café.jpg"
  fi
}

# The errno with which each driver refuses such a name.
errno_of() {  # KIND
  case $1 in
    exfat) echo 2 ;;  # ENOENT
    fat32) echo 1 ;;  # EPERM
    ntfs) echo 22 ;;  # EINVAL
  esac
}

# An exFAT card shows every file as 0777; its copies on ext4 get that
# less the umask, as cp gives them.
test_modes() {
  require_drive exfat ext4
  known_fault modes-umask && return
  write_card "$work/written" 3 1000
  make_drive exfat "$work/card" "$work/written" || exit 1
  make_drive ext4 "$work/destination" || exit 1
  (umask 027 && run --json --mode mirror "$work/card/mnt" "$work/destination/mnt/import")
  check "modes-umask: every copy 0750" test \
    "$(find "$work/destination/mnt/import" -type f -printf '%m\n' | sort -u)" == 750
}

# The card as its own destination is a usage error, and the card is left
# as it was.
test_own_card() {
  require_drive fat32
  known_fault own-card && return
  write_card "$work/written" 3 1000
  make_drive fat32 "$work/card" "$work/written" || exit 1
  local before
  before=$(find "$work/card/mnt" -printf '%p %s %T@\n' | sort)
  run "$work/card/mnt" "$work/card/mnt/"
  check "own-card: exit 2" exits 2
  check "own-card: says why" grep -q "is the card itself" "$work/err"
  check "own-card: the card unchanged" \
    test "$(find "$work/card/mnt" -printf '%p %s %T@\n' | sort)" == "$before"
}

drives_clear "$work"
case $group in
  concurrent-*) test_concurrent "${group#concurrent-}" ;;
  causes | modes) "test_$group" ;;
  own-card) test_own_card ;;
  pulled-card-*) test_pulled_card "${group#pulled-card-}" ;;
  refused-names-*) test_refused_names "${group#refused-names-}" ;;
  many-small-*) test_many_small "${group#many-small-}" ;;
  *) echo "no group $group"; exit 2 ;;
esac
finish_cells
