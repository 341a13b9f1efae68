#!/bin/bash
# Names that differ only by case on a real destination: two files where
# its file system tells them apart (ext4, xfs, tmpfs), so a mirror is
# exact; one name, and so a numbered second one, where it does not (FAT32,
# exFAT, NTFS).
# usage: real_drive_case_test.sh DESTINATION_KIND PROGRAM WORK_FOLDER
#   DESTINATION_KIND  a kind of drives.sh
#   WORK_FOLDER       made anew for the run
set -u
destination_kind=$1 program=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/checks.sh"
source "$here/drives.sh"
source "$here/qelcopy_runs.sh"
require_drive "$destination_kind"

drives_clear "$work"
card=$work/card
mkdir -p "$card/DCIM"
echo "upper" >"$card/DCIM/IMG_0001.JPG"
echo "lower case" >"$card/DCIM/img_0001.jpg"
make_drive "$destination_kind" "$work/destination" || exit 1
destination=$work/destination/mnt/mirror

# The later of the two in the card's listing is numbered where they meet.
case $destination_kind in
  ext4* | xfs | tmpfs) numbered=0 ;;
  *) numbered=1 ;;
esac
run --json --dry-run --mode mirror "$card" "$destination"
check "exit 0" exits 0
check "names numbered: $numbered" python3 -c '
import json, os, sys
report = json.load(open(sys.argv[1]))
names = sorted(os.path.basename(pair["destination"]) for pair in report["planned"])
wanted = {"0": [["IMG_0001.JPG", "img_0001.jpg"]],
          "1": [["IMG_0001 (2).JPG", "img_0001.jpg"], ["IMG_0001.JPG", "img_0001 (2).jpg"]]}
sys.exit(names not in wanted[sys.argv[2]])' "$work/out" "$numbered"
if ((numbered == 0)); then
  run --mode mirror "$card" "$destination"
  check "import: exit 0" exits 0
  check "import: an exact mirror" diff -r "$card" "$destination"
fi
finish
