#!/bin/bash
# A verified import into drives slower than the card: a card on a loop
# device whose reads the block I/O controller holds to 90 MB/s, and three
# destinations, each a FUSE pass-through (tests/drives/fault_fs.py
# --write-rate) over tmpfs held to 60 MB/s of writing. Times, alternating
# over the rounds, the card mounted anew before each run:
#   read        the card's files read once (cat)
#   one drive   qelcopy --verify into one drive
#   three       qelcopy --verify --backup B1 --backup B2
#   mhl         the same with --mhl (an ASC MHL history in each drive)
#   host        the same through bench/import_host, which uses only the
#               public header
#   before      those two with another build's (--before DIR)
#   cp -a       cp -a into each of the three, side by side, then sync -f
# and the goal of the three-drive import: the card's bytes written once at
# the drives' rate plus one read-back of them (timed on one drive, its
# cache dropped). Needs root, loop devices, cgroup blkio or io, and
# python3-fusepy.
#
# usage: drives_bench.sh BUILD [--before BUILD] [--rounds N] [--files N] [--mb N] [--pinned]
#   BUILD     a build folder holding qelcopy and bench/import_host (build/native)
#   --pinned  the imports and cp run on two processors (taskset -c 0,1)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
before="" rounds=3 files=30 mb=10 pin=""
card_rate=90000000 drive_rate=60000000
while (($#)); do
  case $1 in
    --before) before=$(cd "$2" && pwd); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --mb) mb=$2; shift 2 ;;
    --pinned) pin="taskset -c 0,1 "; shift ;;
    *) echo "usage: $0 BUILD [--before BUILD] [--rounds N] [--files N] [--mb N] [--pinned]" >&2
       exit 2 ;;
  esac
done
[[ $(id -u) == 0 ]] || { echo "needs root (a loop device, a cgroup, FUSE)" >&2; exit 2; }

work=${TMPDIR:-/tmp}/qel_drives_bench
shm=/dev/shm/qel_drives_bench
loop="" group="" pids=()
cleanup() {
  for mount in "$work"/m1 "$work"/m2 "$work"/m3 "$work"/card; do
    findmnt -M "$mount" >/dev/null 2>&1 && umount -l "$mount"
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [[ -n $loop ]] && losetup -d "$loop"
  [[ -n $group && -d $group ]] && rmdir "$group" 2>/dev/null
  rm -rf "$shm"
}
trap cleanup EXIT
rm -rf "$work" "$shm"
mkdir -p "$work"/card "$work"/m1 "$work"/m2 "$work"/m3 "$shm"/d1 "$shm"/d2 "$shm"/d3

# The card: ext4 on a loop device, files of random bytes.
truncate -s $((files * mb + 64))M "$work/card.img"
mkfs.ext4 -q -F "$work/card.img"
loop=$(losetup -f --show "$work/card.img")
mount "$loop" "$work/card"
mkdir -p "$work/card/DCIM/100CARD"
for ((i = 1; i <= files; ++i)); do
  head -c $((mb * 1000000)) /dev/urandom >"$work/card/DCIM/100CARD/$(printf 'IMG_%04d.MOV' "$i")"
done
umount "$work/card"
card_bytes=$((files * mb * 1000000))

numbers=$(lsblk -dno MAJ:MIN "$loop" | tr -d ' ')
if grep -qw io /sys/fs/cgroup/cgroup.controllers 2>/dev/null; then
  group=/sys/fs/cgroup/qel_drives_bench
  mkdir -p "$group"
  echo "$numbers rbps=$card_rate" >"$group/io.max"
else
  group=/sys/fs/cgroup/blkio/qel_drives_bench
  mkdir -p "$group"
  echo "$numbers $card_rate" >"$group/blkio.throttle.read_bps_device"
fi

for n in 1 2 3; do
  "$here/../tests/drives/fault_fs.py" "$shm/d$n" "$work/m$n" --write-rate "$drive_rate" \
    </dev/null >"$work/m$n.log" 2>&1 &
  pids+=($!)
done
for n in 1 2 3; do
  for _ in $(seq 50); do findmnt -M "$work/m$n" >/dev/null && break; sleep 0.1; done
done

# Runs COMMAND in the throttled group on a card mounted anew, into empty
# drives; prints its seconds.
timed() {
  mount -o ro "$loop" "$work/card"
  for n in 1 2 3; do find "$work/m$n" -mindepth 1 -delete; done
  local start end
  start=$(date +%s.%N)
  ${pin}bash -c "echo \$\$ >'$group/cgroup.procs' && $1" >/dev/null 2>&1 || echo "failed: $1" >&2
  end=$(date +%s.%N)
  umount "$work/card"
  echo "$end - $start" | bc
}

# One read of a drive's copies, its cached pages dropped first.
read_back() {
  /usr/bin/python3 - "$work/m1" <<'EOF'
import os, sys, time
paths = [os.path.join(d, f) for d, _, fs in os.walk(sys.argv[1]) for f in fs]
start = time.monotonic()
for path in paths:
    fd = os.open(path, os.O_RDONLY)
    os.fdatasync(fd)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    while os.read(fd, 4 << 20):
        pass
    os.close(fd)
print(time.monotonic() - start)
EOF
}

card="$work/card"
backups="--backup '$work/m2' --backup '$work/m3'"
three() {  # BUILD: its qelcopy's run into the three drives
  echo "'$1/qelcopy' --verify --mode mirror $backups '$card' '$work/m1'"
}
host() {  # BUILD: its import_host's
  echo "'$1/bench/import_host' --verify $backups mirror copy '$card' '$work/m1'"
}
declare -A row
rows=("read" "one drive" "three drives" "three, --mhl" "three, host")
[[ -n $before ]] && rows+=("three, before" "host, before")
rows+=("cp -a, three")
for ((round = 1; round <= rounds; ++round)); do
  row["read"]+=" $(timed "cat '$card'/DCIM/100CARD/* >/dev/null")"
  row["one drive"]+=" $(timed "'$build/qelcopy' --verify --mode mirror '$card' '$work/m1'")"
  row["three drives"]+=" $(timed "$(three "$build")")"
  row["read-back"]+=" $(read_back)"
  row["three, --mhl"]+=" $(timed "$(three "$build") --mhl")"
  row["three, host"]+=" $(timed "$(host "$build")")"
  if [[ -n $before ]]; then
    row["three, before"]+=" $(timed "$(three "$before")")"
    row["host, before"]+=" $(timed "$(host "$before")")"
  fi
  row["cp -a, three"]+=" $(timed "cp -a '$card'/. '$work/m1'/ & cp -a '$card'/. '$work/m2'/ & cp -a '$card'/. '$work/m3'/ & wait; sync -f '$work/m1' '$work/m2' '$work/m3'")"
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
readback=$(echo "${row[read-back]}" | median)
goal=$(echo "$card_bytes / $drive_rate + $readback" | bc -l)
printf '%d files of %d MB, card %d MB/s, drives %d MB/s of writing, %d rounds%s (median s, each run)\n' \
  "$files" "$mb" $((card_rate / 1000000)) $((drive_rate / 1000000)) "$rounds" "${pin:+, pinned}"
printf '%-16s %7.2f  (%s MB/s write + one read-back %.2f s)\n' "goal" "$goal" \
  $((drive_rate / 1000000)) "$readback"
for name in "${rows[@]}"; do
  m=$(echo "${row[$name]}" | median)
  printf '%-16s %7.2f  %5.2fx goal   runs:%s\n' "$name" "$m" "$(echo "$m / $goal" | bc -l)" "${row[$name]}"
done
