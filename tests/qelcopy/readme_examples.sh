#!/bin/bash
# The README's qelcopy command lines work as the README says: each one,
# run on a small card in place of /media/card and with a home folder of
# the test's own, exits 0; the imports copy the card's pictures.
# usage: readme_examples.sh README PROGRAM WORK_FOLDER
set -u
readme=$1 program=$2 work=$3
source "$(dirname "$0")/../support/checks.sh"

rm -rf "$work"
mkdir -p "$work/card/DCIM/100TEST" "$work/home"
for name in P0001.JPG P0002.png; do
  echo "card file $name" >"$work/card/DCIM/100TEST/$name"
  touch -d "2013-05-14 12:00:00 UTC" "$work/card/DCIM/100TEST/$name"
done

mapfile -t examples < <(sed -n 's|^    build/native/qelcopy\b|qelcopy|p' "$readme")
check "the README shows qelcopy examples" test "${#examples[@]}" -ge 3
for example in "${examples[@]}"; do
  line=${example//\/media\/card/$work/card}
  line=${line//\~/$work/home}
  read -ra words <<<"${line#qelcopy}"
  (cd "$work" && HOME=$work/home TMPDIR=$work "$program" "${words[@]}" \
    >"$work/out" 2>"$work/err" </dev/null)
  status=$?
  check "'$example' exits 0 (exit $status: $(head -c 300 "$work/err"))" test "$status" == 0
done
# Imports into ~/Pictures put both card pictures there.
check "the imports copied the card's pictures" \
  test "$(find "$work/home/Pictures" -name 'P000*' | wc -l)" -ge 2
check "the dry run made nothing" test ! -e "$work/home/Pictures/card"
finish
