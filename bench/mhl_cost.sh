#!/bin/bash
# What --mhl costs beside --verify: 2,000 card files of 64-512 KiB (random
# bytes, made once in the work folder) imported in mirror mode, rounds of
# ABBA pairs (`qelcopy --verify`, `qelcopy --mhl`), each into a fresh
# destination after a sync; then the same card again into a destination
# that holds it (every file read back and listed as verified). Prints the
# median seconds of each and the median of the rounds' ratios, with the
# lowest and highest.
# usage: mhl_cost.sh QELCOPY [WORK_FOLDER] [ROUNDS]
#   set PIN="taskset -c 0,1" to run qelcopy on two processors
set -eu
program=$1 work=${2:-${TMPDIR:-/tmp}/qel_mhl_bench} rounds=${3:-5}
card=$work/card
if [[ ! -f $card/.made ]]; then
  rm -rf "$card"
  for i in $(seq 0 1999); do
    folder=$card/DCIM/$((100 + i / 1000))CARD
    mkdir -p "$folder"
    head -c $(((64 + (i * 7919) % 449) * 1024)) /dev/urandom >"$folder/P$i.JPG"
  done
  touch "$card/.made"
fi

# Seconds of one qelcopy run into DEST with OPTION.
timed() {  # OPTION DEST
  sync
  local start end
  start=$(date +%s.%N)
  ${PIN:-} "$program" "$1" --quiet --mode mirror "$card" "$2" >/dev/null
  end=$(date +%s.%N)
  awk "BEGIN {print $end - $start}"
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Rounds of ABBA pairs; FRESH empties the destinations before each run.
measure() {  # LABEL FRESH
  local verify=() mhl=() ratios=() round a b
  for round in $(seq "$rounds"); do
    for order in verify mhl mhl verify; do
      [[ $2 == fresh ]] && rm -rf "$work/dest-$order"
      if [[ $order == verify ]]; then a=$(timed --verify "$work/dest-verify"); verify+=("$a")
      else b=$(timed --mhl "$work/dest-mhl"); mhl+=("$b"); fi
    done
    local n=${#verify[@]}
    ratios+=("$(awk "BEGIN {print (${mhl[n - 1]} + ${mhl[n - 2]}) / (${verify[n - 1]} + ${verify[n - 2]})}")")
  done
  printf '%s: --verify %.2f s, --mhl %.2f s; --mhl/--verify %.3f (%.3f-%.3f)\n' "$1" \
    "$(printf '%s\n' "${verify[@]}" | median)" "$(printf '%s\n' "${mhl[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)" "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)"
}

measure "2,000 files of 64-512 KiB, fresh destination" fresh
measure "the same card again, every file there (verified)" again
rm -rf "$work/dest-verify" "$work/dest-mhl"
