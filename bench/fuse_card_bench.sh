#!/bin/bash
# An import from a FAT32 card through fusefat against cp -a && sync -f
# from the same mount. Prints figures; asserts nothing.
#
# usage: bench/fuse_card_bench.sh QELCOPY [WORK_FOLDER] [ROUNDS]
#
# Makes (once, kept in WORK_FOLDER, default /tmp/qel_fuse_card_bench) a
# FAT32 image of 10,000 files of 2-12 KB in ten DCIM folders, as a camera
# leaves them, written by mtools. Each round copies the card's DCIM into
# WORK_FOLDER/copy with `QELCOPY --mode mirror` and with cp, in alternating
# order; the card is mounted read-only afresh before every run, so that
# no run finds another's FUSE caches, and the copy is removed and synced
# away untimed. Then it counts the requests that reach the FUSE driver
# (fusefat -d), by kind, for one folder of 1,000 files, for both.
# Needs root, /dev/fuse, fusefat and mtools (scripts/install-dependencies.sh).
set -u
qelcopy=$1 work=${2:-/tmp/qel_fuse_card_bench} rounds=${3:-3}
source "$(dirname "$0")/../tests/drives/drives.sh"
require_drive fat32

card=$work/card mount=$work/mnt copy=$work/copy
drives_mounts+=("$mount")  # unmounted on exit
make_card() {
  [[ -f $card.done ]] && return
  local tree=$work/tree
  rm -rf "$tree"
  /usr/bin/python3 - "$tree" <<'EOF'
import os, random, sys
random.seed(1)
for folder in range(10):
    path = f"{sys.argv[1]}/DCIM/{100 + folder}CARD"
    os.makedirs(path)
    for index in range(1000):
        number = folder * 1000 + index
        name = f"{path}/IMG_{number:04d}.JPG"
        with open(name, "wb") as file:
            file.write(random.randbytes(random.randint(2000, 12000)))
        os.utime(name, (1368532800 + number * 7,) * 2)
EOF
  drive_image "$card" 256M
  mkfs.vfat -F 32 "$card" >/dev/null || exit 1
  TZ=UTC mcopy -s -m -Q -i "$card" "$tree/DCIM" ::/ || exit 1
  rm -rf "$tree"
  touch "$card.done"
}

remount() {
  unmount_drive "$mount"
  mkdir -p "$mount"
  TZ=UTC fusefat -o ro "$card" "$mount" >/dev/null 2>&1 && wait_for_mount "$mount"
}

seconds() {  # COMMAND...
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || echo "fuse_card_bench: failed: $*" >&2
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

run() {  # qelman|cp
  rm -rf "$copy"
  sync -f "$work"
  remount || exit 1
  case $1 in
    qelman) seconds "$qelcopy" -q --mode mirror "$mount/DCIM" "$copy" ;;
    cp) seconds sh -c 'cp -a "$1" "$2" && sync -f "$2"' sh "$mount/DCIM" "$copy" ;;
  esac
}

# Requests by kind that one copy of a 1,000-file folder sends the driver.
requests() {  # qelman|cp
  rm -rf "$copy"
  unmount_drive "$mount"
  TZ=UTC fusefat -d -o ro "$card" "$mount" >"$work/requests.log" 2>&1 &
  wait_for_mount "$mount" || exit 1
  case $1 in
    qelman) "$qelcopy" -q --mode mirror "$mount/DCIM/100CARD" "$copy" >/dev/null ;;
    cp) cp -a "$mount/DCIM/100CARD" "$copy" ;;
  esac
  unmount_drive "$mount"
  wait
  grep -oE 'opcode: [A-Z_]+' "$work/requests.log" | sort | uniq -c |
    awk -v who="$1" '{printf "  %-7s %-10s %6d\n", who, $3, $1}'
}

mkdir -p "$work"
make_card
echo "10,000 files of 2-12 KB on FAT32 through fusefat, into $(findmnt -n -o FSTYPE -T "$work")"
declare -a ratios
for ((round = 1; round <= rounds; round++)); do
  if ((round % 2)); then order=(qelman cp); else order=(cp qelman); fi
  declare -A ms
  for who in "${order[@]}"; do ms[$who]=$(run "$who"); done
  ratio=$(awk -v q="${ms[qelman]}" -v c="${ms[cp]}" 'BEGIN {printf "%.2f", q / c}')
  ratios+=("$ratio")
  echo "round $round: qelman ${ms[qelman]} ms, cp -a && sync -f ${ms[cp]} ms: ${ratio}x"
done
echo "median: $(printf '%s\n' "${ratios[@]}" | sort -n | awk '{r[NR] = $1} END {print r[int((NR + 1) / 2)]}')x cp"
echo "FUSE requests for one folder of 1,000 files:"
requests qelman
requests cp
