#!/bin/bash
# What an import killed on a drive without unnamed files (FAT32 and exFAT
# through FUSE, where each copy first claims its name with an empty
# placeholder) leaves, and what a plain rerun makes of it.
# usage: real_drive_kills_test.sh GROUP PROGRAM WORK_FOLDER
#   GROUP        claims-KIND (a destination that holds what a kill leaves:
#                empty files under real names, one dated as a placeholder,
#                and a temporary file), kills-KIND (imports killed at
#                random moments while small files are copied, each rerun);
#                KIND is fat32 or exfat
#   WORK_FOLDER  made anew for the run
# After the rerun each card file is there exactly once, under its own
# name, with its bytes and time, and nothing else is.
# Each case is a cell; cells listed in QEL_DRIVES_KNOWN_FAULTS are
# skipped (known_faults.sh).
set -u
group=$1 program=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/checks.sh"
source "$here/drives.sh"
source "$here/known_faults.sh"
source "$here/qelcopy_runs.sh"

kills_per_drive=10

# COUNT files DCIM/100CARD/IMG_0001.JPG ... of 1 to 8 KB each in FOLDER,
# a second apart on one day.
write_card() {  # FOLDER COUNT
  local number name
  mkdir -p "$1/DCIM/100CARD"
  for number in $(seq -f %04g 1 "$2"); do
    name=$1/DCIM/100CARD/IMG_$number.JPG
    head -c $((1000 + RANDOM % 7000)) /dev/urandom >"$name"
    touch -d "2013-05-14 12:00:00 UTC + $((10#$number * 2)) seconds" "$name"
  done
}

# DESTINATION holds each file of CARD once, at its place, with its bytes
# and its time to the 2 s of FAT, and nothing else: no "(2)", no
# temporary file, no empty file.
holds_the_card_once() {  # CARD DESTINATION
  python3 - "$1" "$2" <<'EOF'
import filecmp, os, sys
card, destination = sys.argv[1:3]
def files(root):
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names}
wanted, found = files(card), files(destination)
problems = ["missing " + p for p in sorted(wanted - found)]
problems += ["extra " + p for p in sorted(found - wanted)]
for path in sorted(wanted & found):
    source, copy = os.path.join(card, path), os.path.join(destination, path)
    if not filecmp.cmp(source, copy, shallow=False):
        problems.append("other bytes in " + path)
    elif abs(os.stat(source).st_mtime - os.stat(copy).st_mtime) >= 2:
        problems.append("another time on " + path)
if problems:
    print("check:", problems[:6])
    sys.exit(1)
EOF
}

# The reproduction: an import in mirror mode, then two copies replaced by
# empty files, one dated now and one with a placeholder's date, and a
# temporary file beside them, as a kill leaves them; a plain rerun puts
# the card files in their place, and the run after it copies nothing.
test_claims() {  # KIND
  local kind=$1 cell=claims-$1
  require_drive "$kind"
  known_fault "$cell" && return
  write_card "$work/card" 6
  make_drive "$kind" "$work/destination" || exit 1
  local destination=$work/destination/mnt/photos
  local folder=$destination/DCIM/100CARD
  run --mode mirror "$work/card" "$destination"
  check "$cell: the import exits 0" exits 0
  : >"$folder/IMG_0002.JPG"
  : >"$folder/IMG_0004.JPG"
  touch -d '1980-01-02 00:00 UTC' "$folder/IMG_0004.JPG"
  : >"$folder/.~qel-0123456789abcdef.part"
  run --json --mode mirror "$work/card" "$destination"
  check "$cell: the rerun exits 0" exits 0
  check "$cell: the rerun copies the two" python3 "$here/../qelcopy/check_json.py" \
    "$work/out" copied=2 already_imported=4 exit_status=0
  check "$cell: each card file once under its name" holds_the_card_once "$work/card" "$destination"
  run --json --mode mirror "$work/card" "$destination"
  check "$cell: the run after it copies nothing" python3 "$here/../qelcopy/check_json.py" \
    "$work/out" copied=0 already_imported=6 exit_status=0
  check "$cell: still each card file once" holds_the_card_once "$work/card" "$destination"
}

# The seconds, with fractions, that one import of CARD into a fresh
# DESTINATION takes, less the start of qelcopy: the span kills fall into.
import_seconds() {  # CARD DESTINATION
  local start end
  start=$(date +%s%N)
  run --mode mirror "$1" "$2"
  end=$(date +%s%N)
  rm -rf "$2"
  echo $(((end - start) / 1000000))
}

# Imports into an emptied folder, each killed (SIGKILL) after a random
# share of an import's time, then rerun plainly.
test_kills() {  # KIND
  local kind=$1 cell=kills-$1
  require_drive "$kind"
  known_fault "$cell" && return
  write_card "$work/card" 60
  make_drive "$kind" "$work/destination" || exit 1
  local destination=$work/destination/mnt/photos span round import cut=0
  span=$(import_seconds "$work/card" "$destination")
  for ((round = 1; round <= kills_per_drive; round++)); do
    rm -rf "$destination"
    "$program" --mode mirror "$work/card" "$destination" >/dev/null 2>&1 </dev/null &
    import=$!
    sleep "$(printf '0.%03d' $((RANDOM % (span > 999 ? 999 : span + 1))))"
    kill -KILL "$import" 2>/dev/null
    wait "$import" 2>/dev/null
    holds_the_card_once "$work/card" "$destination" >/dev/null || cut=$((cut + 1))
    run --mode mirror "$work/card" "$destination"
    check "$cell: round $round: the rerun exits 0" exits 0
    check "$cell: round $round: each card file once under its name" \
      holds_the_card_once "$work/card" "$destination"
  done
  echo "$cell: $cut of $kills_per_drive kills cut an import short"
  check "$cell: some kills cut an import short" test "$cut" -gt 0
}

[[ $group =~ ^(claims|kills)-(fat32|exfat)$ ]] || { echo "no group $group"; exit 2; }
drives_clear "$work"
"test_${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
finish_cells
