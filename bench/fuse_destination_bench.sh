#!/bin/bash
# Small files imported onto FAT32 (fusefat) and exFAT (exfat-fuse)
# destinations by two builds of qelcopy, in paired runs. Prints figures;
# asserts nothing.
#
# usage: bench/fuse_destination_bench.sh QELCOPY_A QELCOPY_B [WORK_FOLDER] [ROUNDS] [FILES]
#
# The card is FILES (default 2,000) files of 1-8 KB in DCIM folders of 100,
# made once in WORK_FOLDER (default /tmp/qel_fuse_destination_bench),
# which should be on a kernel file system. Each round imports it with
# `--mode mirror` into a fresh image of each kind, once with each build,
# in alternating order. QEL_BENCH_CPUS (e.g. 0,1) pins the imports with
# taskset. Needs root, /dev/fuse, fusefat, exfat-fuse and mkfs of both.
set -u
first=$1 second=$2 work=${3:-/tmp/qel_fuse_destination_bench} rounds=${4:-5} files=${5:-2000}
source "$(dirname "$0")/../tests/drives/drives.sh"
require_drive fat32 exfat

card=$work/card
pin=()
[[ -n ${QEL_BENCH_CPUS:-} ]] && pin=(taskset -c "$QEL_BENCH_CPUS")

make_card() {
  [[ -f $card.done ]] && return
  rm -rf "$card"
  /usr/bin/python3 - "$card" "$files" <<'EOF'
import os, random, sys
random.seed(1)
root, count = sys.argv[1], int(sys.argv[2])
for number in range(count):
    path = f"{root}/DCIM/{100 + number // 100}CARD"
    os.makedirs(path, exist_ok=True)
    name = f"{path}/IMG_{number:04d}.JPG"
    with open(name, "wb") as file:
        file.write(random.randbytes(random.randint(1000, 8000)))
    os.utime(name, (1368532800 + number * 2,) * 2)
EOF
  touch "$card.done"
}

# Milliseconds of one import with PROGRAM onto a new drive of KIND.
import_ms() {  # PROGRAM KIND
  local drive=$work/drive-$2 start end
  drives_clear "$drive"
  make_drive "$2" "$drive" >/dev/null || exit 1
  sync
  start=$(date +%s%N)
  "${pin[@]}" "$1" -q --mode mirror "$card" "$drive/mnt/photos" >/dev/null 2>&1 ||
    echo "fuse_destination_bench: $1 failed onto $2" >&2
  end=$(date +%s%N)
  drives_teardown
  echo $(((end - start) / 1000000))
}

median() { printf '%s\n' "$@" | sort -n | awk '{r[NR] = $1} END {print r[int((NR + 1) / 2)]}'; }

mkdir -p "$work"
make_card
echo "$files files of 1-8 KB onto fresh FAT32 and exFAT images through FUSE" \
  "${pin:+(pinned to ${QEL_BENCH_CPUS:-})}"
for kind in fat32 exfat; do
  a=() b=()
  for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then
      a+=("$(import_ms "$first" "$kind")") b+=("$(import_ms "$second" "$kind")")
    else
      b+=("$(import_ms "$second" "$kind")") a+=("$(import_ms "$first" "$kind")")
    fi
    echo "$kind round $round: A ${a[-1]} ms, B ${b[-1]} ms"
  done
  ma=$(median "${a[@]}") mb=$(median "${b[@]}")
  ratio=$(awk -v a="$ma" -v b="$mb" 'BEGIN {printf "%.3f", b / a}')
  echo "$kind median: A $ma ms, B $mb ms, B/A $ratio"
done
