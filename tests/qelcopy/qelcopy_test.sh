#!/bin/bash
# End-to-end runs of qelcopy, natively or under Wine, one group of cases
# per call.
# usage: qelcopy_test.sh GROUP PROGRAM WORK_FOLDER VERSION [EMULATOR]
#   GROUP        usage, sample, import, errors (both targets); overwrite,
#                json, dryrun, paths, failures, questions, keepboth, backups,
#                mhl (Linux only)
#   WORK_FOLDER  made anew for the run
# Under Wine the card is a drive, as on Windows: Q: of $WINEPREFIX shows
# WORK_FOLDER/card, and other folders are reached through Z:.
set -u
group=$1 program=$2 work=$3 version=$4 emulator=${5:-}
source "$(dirname "$0")/../support/checks.sh"

rm -rf "$work"
mkdir -p "$work/card"
if [[ -n $emulator ]]; then
  ln -sfn "$work/card" "$WINEPREFIX/dosdevices/q:"
  card_arg='Q:\'
  host_path() { printf 'Z:%s' "${1//\//\\}"; }
else
  card_arg=$work/card
  host_path() { printf '%s' "$1"; }
fi

# A failed check shows the last run of qelcopy.
on_failure() {
  echo "  exit status $status; stdout:"; sed 's/^/    /' "$work/out"
  echo "  stderr:"; sed 's/^/    /' "$work/err"
}

# Runs qelcopy with ARGUMENTS; its exit status goes to $status, its output
# (without Windows' carriage returns) to $work/out and $work/err.
runner=()  # what qelcopy runs under, if anything
run() {
  "${runner[@]}" $emulator "$program" "$@" >"$work/out.raw" 2>"$work/err.raw" </dev/null
  status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  tr -d '\r' <"$work/err.raw" >"$work/err"
}

exits() { [[ $status == "$1" ]]; }
says() { grep -qF -- "$2" "$work/$1"; }  # out|err TEXT

# A card file last written at noon UTC of DATE (YYYY-MM-DD), when every
# zone agrees on the day.
card_file() {  # PATH DATE
  mkdir -p "$(dirname "$work/card/$1")"
  echo "card file $1" >"$work/card/$1"
  touch -d "$2 12:00:00 UTC" "$work/card/$1"
}

# The date folders a locale may give, in each of its digit orders.
day_folders() {  # YYYY-MM-DD
  local y=${1:0:4} m=${1:5:2} d=${1:8:2}
  echo "$m$d$y $d$m$y $y$m$d"
}
month_folders() {  # YYYY-MM
  local y=${1:0:4} m=${1:5:2}
  echo "$m$y $y$m"
}
in_one_of() {  # DESTINATION FOLDERS NAME
  local folder
  for folder in $2; do [[ -f $1/$folder/$3 ]] && return 0; done
  return 1
}

# Checks one expectation on DESTINATION:
#   day:YYYY-MM-DD:NAME    NAME is in the folder of that day
#   month:YYYY-MM:NAME     NAME is in the folder of that month
#   path:RELATIVE          RELATIVE is there, as on the card
#   today:RELATIVE         RELATIVE is there, below the folder of today
#   none:NAME              NAME is nowhere
meets() {  # DESTINATION EXPECTATION
  local destination=$1 kind=${2%%:*} rest=${2#*:}
  case $kind in
    day) in_one_of "$destination" "$(day_folders "${rest%%:*}")" "${rest#*:}" ;;
    month) in_one_of "$destination" "$(month_folders "${rest%%:*}")" "${rest#*:}" ;;
    path) [[ -f $destination/$rest ]] ;;
    today) in_one_of "$destination" "$(day_folders "$(date +%Y-%m-%d)")" "$rest" ;;
    none) [[ -z $(find "$destination" -name "$rest") ]] ;;
  esac
}

test_usage() {
  # expected status | text on stdout (0) or stderr (otherwise) | arguments
  local cases=(
    "0|usage: qelcopy [options] [SOURCE DESTINATION]|--help"
    "0|-h, --help|-h"
    "0|usage: qelcopy|-qh"
    "0|qelcopy $version|--version"
    "2|unknown option '--bogus'|--bogus"
    "2|unknown option '-x'|-qx"
    "2|unknown type 'gif'|--types jpg,gif $card_arg $(host_path "$work/dest")"
    "2|unknown type ''|--types jpg,,png $card_arg $(host_path "$work/dest")"
    "2|(known: bmp png jpg jpeg tif tiff pdf xps raw video heif)|--types raw,cr3 $card_arg $(host_path "$work/dest")"
    "2|--mode takes mirror, month or day|--mode week"
    "2|--overwrite takes keep-both, ask, replace, update or skip-not-older|--overwrite=always"
    "2|--mode needs a value|--mode"
    "2|give both SOURCE and DESTINATION|$card_arg"
    "2|--today-folder needs --mode mirror|--today-folder $card_arg $(host_path "$work/dest")"
  )
  if [[ -n $emulator ]]; then
    cases+=("2|--dry-run works on Linux only|--dry-run $card_arg $(host_path "$work/dest")")
    cases+=("2|--verify works on Linux only: the Windows shell copies on its own|--verify $card_arg $(host_path "$work/dest")")
    cases+=("2|--backup works on Linux only|--backup $(host_path "$work/b") $card_arg $(host_path "$work/dest")")
    cases+=("2|--mhl works on Linux only|--mhl $card_arg $(host_path "$work/dest")")
  else
    cases+=("2|--backup needs a value|--backup")
    cases+=("2|at most 8 --backup folders|$(printf -- '--backup /b%d ' 1 2 3 4 5 6 7 8 9)$card_arg $(host_path "$work/dest")")
  fi
  local entry expected text arguments stream
  for entry in "${cases[@]}"; do
    IFS='|' read -r expected text arguments <<<"$entry"
    run $arguments  # split into words on purpose
    stream=err
    [[ $expected == 0 ]] && stream=out
    check "qelcopy $arguments: exit $expected" exits "$expected"
    check "qelcopy $arguments: says \"$text\"" says "$stream" "$text"
  done
  # Empty paths cannot be split into words above.
  local empty
  for empty in "'' $card_arg" "$card_arg ''"; do
    if [[ $empty == "''"* ]]; then run "" "$(host_path "$work/dest")"; else run "$card_arg" ""; fi
    check "qelcopy $empty: exit 2" exits 2
    check "qelcopy $empty: says which is empty" says err "is empty"
  done
  check "a usage error copies nothing" test ! -e "$work/dest"
  if [[ -z $emulator && -w /dev/full ]]; then
    "$program" --help >/dev/full 2>"$work/err"
    status=$?
    check "output lost to a full disk: exit 1" exits 1
    check "output lost to a full disk: says so" says err "cannot write the output: No space left"
  fi
}

sample_names=(IMG_0001.JPG IMG_0002.JPG IMG_0003.PNG IMG_0101.JPG IMG_0102.TIF NOTES.PDF)

# Every sample file arrived, each in a folder named by 8 digits.
sample_arrived() {  # DESTINATION
  local name found
  for name in "${sample_names[@]}"; do
    found=$(cd "$1" && find . -name "$name")
    [[ $found =~ ^\./[0-9]{8}/$name$ ]] || return 1
  done
}

test_sample() {
  local destination
  if [[ -n $emulator ]]; then
    # A fresh machine's own drives cannot be made under Wine, so the
    # sample card is written into the test's drive.
    destination=$work/pictures
    run --sample "$card_arg" "$(host_path "$destination")"
  else
    TMPDIR=$work run
    destination=$(sed -n "s/^qelcopy: the sample card was removed; the imported copy is in '\(.*\)'$/\1/p" \
      "$work/out")
    check "the sample run says in one line what it does" \
      test "$(grep -c "importing a sample card written to '$work/qelcopy-sample-" "$work/out")" == 1
    check "the sample run says where the copy is" test -n "$destination"
    check "the sample card is removed" test -z "$(find "$work" -path "*/qelcopy-sample-*/card")"
    check "the sample run counts its files" says out "copied 6 files"
    # Both streams into one, as the sample script shows them: the note
    # comes before the progress.
    TMPDIR=$work "$program" >"$work/both" 2>&1 </dev/null
    check "the sample's note comes first" \
      test "$(grep -m1 -n '' "$work/both" | cut -d: -f2-)" == "$(grep -m1 'no card given' "$work/both")"
  fi
  check "the sample run exits 0" exits 0
  check "the sample files arrived in day folders" sample_arrived "$destination"
  check "the sample spans several days" test "$(ls "$destination" | wc -l)" -gt 1
}

# Imports the card once for each case, "OPTIONS|EXPECTATIONS" (see meets),
# into a new destination $work/PREFIX-N, and checks the expectations.
import_cases() {  # PREFIX CASE...
  local prefix=$1 entry options expectations expectation destination number=0
  shift
  for entry in "$@"; do
    IFS='|' read -r options expectations <<<"${entry//$'\n'/ }"
    destination=$work/$prefix-$((number += 1))
    run $options "$card_arg" "$(host_path "$destination")"  # options split on purpose
    check "$options: exit 0" exits 0
    for expectation in $expectations; do
      check "$options: $expectation" meets "$destination" "$expectation"
    done
  done
}

test_import() {
  card_file DCIM/100TEST/P0001.JPG 2013-05-14
  card_file DCIM/100TEST/P0002.png 2013-05-15
  card_file DCIM/101TEST/SCAN.TIF 2013-05-15
  card_file DOCS/LETTER.PDF 2013-06-02
  card_file MISC/NOTES.TXT 2013-06-02

  # options | expectations on the destination
  local cases=(
    "--mode day|day:2013-05-14:P0001.JPG day:2013-05-15:P0002.png day:2013-05-15:SCAN.TIF
      day:2013-06-02:LETTER.PDF day:2013-06-02:NOTES.TXT"
    "--mode month --types JPG,png|month:2013-05:P0001.JPG month:2013-05:P0002.png
      none:SCAN.TIF none:LETTER.PDF none:NOTES.TXT"
    "--mode=mirror --types tif,pdf|path:DCIM/101TEST/SCAN.TIF path:DOCS/LETTER.PDF none:P0001.JPG"
    "--mode mirror --today-folder|today:DCIM/100TEST/P0001.JPG today:MISC/NOTES.TXT"
  )
  import_cases dest "${cases[@]}"
  # Again into the first destination: every file is there already, so
  # the default copies nothing and says so.
  run --mode day "$card_arg" "$(host_path "$work/dest-1")"
  check "again: exit 0" exits 0
  if [[ -n $emulator ]]; then
    check "again: says nothing was to copy" says out "nothing to copy, the card's files are already in"
  else
    check "again: says all were there" says out "copied 0 files (0 B) in "
    check "again: counts them" says out "; 5 already imported"
  fi
  # Asked instead, with nobody there to answer. Headless under Wine the
  # shell skips them and reports that as a cancel (1223), which is no
  # success either.
  run --mode day --overwrite ask "$card_arg" "$(host_path "$work/dest-1")"
  if [[ -n $emulator ]]; then
    check "again, unanswered: no success" test "$status" != 0
  else
    check "again, unanswered: exit 3" exits 3
    check "again, unanswered: says so" says out "5 skipped as existing (0 by answer, 5 unanswered)"
  fi
  if [[ -z $emulator ]]; then
    # The day import ran with stderr not a terminal: a few plain lines.
    run --mode day "$card_arg" "$work/dest-plain"
    check "progress off a terminal is a few lines" test "$(wc -l <"$work/err")" -le 4
    check "the summary counts the files" says out "copied 5 files (149 B)"
    run --quiet --mode day "$card_arg" "$work/dest-quiet"
    check "--quiet: exit 0" exits 0
    check "--quiet: nothing on success" test ! -s "$work/out" -a ! -s "$work/err"
    run --verbose --mode mirror "$card_arg" "$work/dest-verbose"
    check "--verbose: one line per file" \
      says out "copied '$work/card/DOCS/LETTER.PDF' -> '$work/dest-verbose/DOCS/LETTER.PDF'"
    check "--verbose: every file" test "$(grep -c "^copied '" "$work/out")" == 5
  fi
  two_cameras
  types_and_folder_names
  sidecars_with_photo
}

# The camera types and the folder names that sort, over a card that spans
# a new year and a leap day; a year's folder is made as the copy's other
# new folders are.
types_and_folder_names() {
  find "$work/card" -mindepth 1 -delete
  card_file DCIM/100CAM/IMG_0001.CR3 2023-12-31
  card_file DCIM/100CAM/IMG_0001.JPG 2023-12-31
  card_file DCIM/100CAM/IMG_0002.Heic 2024-01-01
  card_file DCIM/100CAM/CLIP0003.MP4 2024-02-29
  card_file DCIM/100CAM/NOTES.TXT 2024-01-01
  local today
  today=$(date +%Y)/$(date +%Y-%m-%d)
  # options | expectations on the destination
  local cases=(
    "--types raw,jpg --folder-names iso|path:2023-12-31/IMG_0001.CR3 path:2023-12-31/IMG_0001.JPG
      none:IMG_0002.Heic none:CLIP0003.MP4 none:NOTES.TXT"
    "--types video,HEIF --folder-names year|path:2024/2024-01-01/IMG_0002.Heic
      path:2024/2024-02-29/CLIP0003.MP4 none:IMG_0001.CR3 none:IMG_0001.JPG none:NOTES.TXT"
    "--mode month --folder-names year|path:2023/2023-12/IMG_0001.CR3 path:2024/2024-01/NOTES.TXT
      path:2024/2024-02/CLIP0003.MP4"
    "--mode mirror --today-folder --folder-names year|path:$today/DCIM/100CAM/NOTES.TXT"
  )
  import_cases dest-names "${cases[@]}"
  if [[ -z $emulator ]]; then
    run --json --types raw,jpg --folder-names year "$card_arg" "$work/dest-names-json"
    check "--json: the types and folder names asked for" python3 -c '
import json, sys
options = json.load(open(sys.argv[1]))["options"]
assert (options["types"], options["folder_names"]) == ("jpg,raw", "year"), options
' "$work/out"
  fi
}

# A card of camera A or B: three photos of one day, numbered as the other
# camera numbers its own, with other bytes.
camera_card() {  # A|B
  find "$work/card" -mindepth 1 -delete
  mkdir -p "$work/card/DCIM/100CAM$1"
  local n file
  for n in 1 2 3; do
    file=$work/card/DCIM/100CAM$1/IMG_000$n.JPG
    if [[ $1 == A ]]; then echo "camera A, photo $n" >"$file"; else echo "camera B: photo $n, its own" >"$file"; fi
    touch -d "2013-05-14 12:00:00 UTC" "$file"
  done
}

# Two cameras with the same numbering imported in turn into one folder,
# then each again: every photo of both is there once, and the runs again
# copy nothing and exit 0.
two_cameras() {
  local destination=$work/dest-cameras card run_number=0 said
  local linux=("copied 3 files" "; 3 under a new name" "; 3 already imported" "; 3 already imported")
  local windows=("3 files new in" "3 files new in" "nothing to copy" "nothing to copy")
  for card in A B A B; do
    camera_card "$card"
    run "$card_arg" "$(host_path "$destination")"
    said=${linux[run_number]}
    [[ -n $emulator ]] && said=${windows[run_number]}
    ((run_number += 1))
    check "camera $card, run $run_number: exit 0" exits 0
    check "camera $card, run $run_number: says \"$said\"" says out "$said"
  done
  check "two cameras: six photos" test "$(find "$destination" -type f | wc -l)" == 6
  check "two cameras: each photo once" \
    test "$(find "$destination" -type f -exec cat {} + | sort -u | wc -l)" == 6
  check "two cameras: the first camera's photos keep their names" \
    test "$(cat "$destination"/*/IMG_000?.JPG | grep -c "camera A")" == 3
}

# A RAW, its JPEG and its sidecar, the sidecar written a few weeks later:
# by default they go together into the photo's day; run again after the
# sidecar was edited at the destination, the group stays out rather than
# bringing the card's sidecar back beside the edited one.
sidecars_with_photo() {
  local destination=$work/dest-sidecars name
  find "$work/card" -mindepth 1 -delete
  card_file DCIM/100CAMA/IMG_0001.CR3 2013-05-14
  card_file DCIM/100CAMA/IMG_0001.JPG 2013-05-14
  card_file DCIM/100CAMA/IMG_0001.xmp 2013-06-02
  run "$card_arg" "$(host_path "$destination")"
  check "sidecars: exit 0" exits 0
  for name in IMG_0001.CR3 IMG_0001.JPG IMG_0001.xmp; do
    check "sidecars: $name in the photo's day" meets "$destination" "day:2013-05-14:$name"
  done
  echo "edited since" >>"$(find "$destination" -name IMG_0001.xmp)"
  run "$card_arg" "$(host_path "$destination")"
  check "sidecars again: exit 0" exits 0
  check "sidecars again: no second sidecar" meets "$destination" "none:IMG_0001 (2)*"
}

# Linux: keep-both beside a different file of each name: the summary,
# --verbose, --json, the dry runs of each mode and the question, in the
# order of the card's paths.
test_keepboth() {
  local destination=$work/dest n
  mkdir -p "$destination/DCIM/100CARD"
  for n in 12 11 10 09 08 07 06 05 04 03 02 01; do
    card_file "DCIM/100CARD/IMG_00$n.JPG" 2013-05-14
    echo "another camera $n" >"$destination/DCIM/100CARD/IMG_00$n.JPG"
  done
  card_file DCIM/100CARD/SAME.JPG 2013-05-14
  cp -p "$work/card/DCIM/100CARD/SAME.JPG" "$destination/DCIM/100CARD/"
  local first="$destination/DCIM/100CARD/IMG_0001"

  run --dry-run --mode mirror "$work/card" "$destination"
  check "dry run: exit 0" exits 0
  check "dry run: exact" says out "dry run: 12 files (432 B) would be copied; 1 already imported; nothing was copied"
  check "dry run: in the card's order" sort -c <(grep -- " -> " "$work/out")
  check "dry run: names the new names" \
    says out "would arrive as '$first (2).JPG': '$work/card/DCIM/100CARD/IMG_0001.JPG'"

  run --mode mirror "$work/card" "$destination"
  check "beside: exit 0" exits 0
  check "beside: the summary" says out "copied 12 files (432 B) in "
  check "beside: the summary counts" says out "; 12 under a new name; 1 already imported"
  check "beside: names the first ten" test "$(grep -c "^qelcopy: arrived as " "$work/out")" == 10
  check "beside: counts the rest" says out "qelcopy: ... and 2 more (all of them with --verbose)"
  check "beside: the first in the card's order" says out "qelcopy: arrived as '$first (2).JPG'"
  check "beside: the new names only on stdout" test "$(grep -c "arrived as" "$work/err")" == 0
  check "beside: the different file keeps its name" grep -q "another camera 01" "$first.JPG"
  check "beside: the card file beside it" cmp "$work/card/DCIM/100CARD/IMG_0001.JPG" "$first (2).JPG"
  check "beside: the same file stays alone" test ! -e "$destination/DCIM/100CARD/SAME (2).JPG"

  run --mode mirror "$work/card" "$destination"
  check "again: exit 0" exits 0
  check "again: copies nothing" says out "copied 0 files (0 B) in "
  check "again: all already imported" says out "; 13 already imported"

  find "$destination" -name "* (2).JPG" -delete
  run --verbose --mode mirror "$work/card" "$destination"
  check "--verbose: names every new name" test "$(grep -c "^qelcopy: arrived as " "$work/out")" == 12
  check "--verbose: each once" test "$(grep -c "arrived as '$first (2).JPG'" "$work/out" "$work/err" |
    awk -F: '{ n += $2 } END { print n }')" == 1
  check "--verbose: says what is already there" \
    says out "left out '$work/card/DCIM/100CARD/SAME.JPG': already imported as"

  find "$destination" -name "* (2).JPG" -delete
  run --json --mode mirror "$work/card" "$destination"
  check "--json: exit 0" exits 0
  check "--json: the object matches the disk" python3 "$here/check_json.py" "$work/out" \
    copied=12 already_imported=1 renamed=12 exit_status=0
  check "--json: the lists in the card's order" python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
for name in "planned", "not_copied", "renamed":
    sources = [item["source"] for item in report[name]]
    if sources != sorted(sources):
        sys.exit(name + " is out of order")' "$work/out"

  # Over the same folder now, in the other modes: what each would do.
  run --dry-run --overwrite ask --mode mirror "$work/card" "$destination"
  check "ask, dry run: exact" says out \
    "dry run: 0 files (0 B) would be copied; 13 would meet an existing file and need an answer"
  check "ask, dry run: names them" says out \
    "needs an answer: $work/card/DCIM/100CARD/IMG_0001.JPG -> $first.JPG, which exists"
  run --dry-run --overwrite replace --mode mirror "$work/card" "$destination"
  check "replace, dry run: exact" says out \
    "dry run: 13 files (464 B) would be copied, 13 of them over an existing file"
  run --dry-run --overwrite skip-not-older --mode mirror "$work/card" "$destination"
  # The other camera's files are newer: this mode would pass over the card's.
  check "skip-not-older, dry run: exact" says out \
    "dry run: 0 files (0 B) would be copied; 13 left out as not newer; nothing was copied"
  check "skip-not-older, dry run: says what it leaves out" says out \
    "left out, not newer than '$first.JPG': $work/card/DCIM/100CARD/IMG_0001.JPG"

  on_terminal "$(printf 'n\\n%.0s' $(seq 13))" --overwrite ask --mode mirror "$work/card" "$destination"
  grep -o "qelcopy: '[^']*' exists\." "$work/out" >"$work/questions"
  check "ask: thirteen questions" test "$(wc -l <"$work/questions")" == 13
  check "ask: the questions in the card's order" sort -c "$work/questions"
  check "ask: the same file is named so" says out "(same size and time)"

  # A look-alike: the card file's name, size and time, other bytes. Size
  # and time alone take it for the card file; with --verify it is another
  # file, kept, and the card file arrives beside it, verified.
  local alike=$work/alike/DCIM/100CARD/IMG_0001.JPG
  mkdir -p "$(dirname "$alike")"
  tr a-z A-Z <"$work/card/DCIM/100CARD/IMG_0001.JPG" >"$alike"
  touch -r "$work/card/DCIM/100CARD/IMG_0001.JPG" "$alike"
  cp -p "$alike" "$work/alike.kept"
  run --mode mirror "$work/card" "$work/alike"
  check "look-alike: exit 0" exits 0
  check "look-alike: taken for the card file" says out "; 1 already imported"
  check "look-alike: nothing beside it" test ! -e "${alike%.JPG} (2).JPG"
  run --verify --mode mirror "$work/card" "$work/alike"
  check "look-alike, --verify: exit 0" exits 0
  check "look-alike, --verify: the card file beside it" \
    cmp "$work/card/DCIM/100CARD/IMG_0001.JPG" "${alike%.JPG} (2).JPG"
  check "look-alike, --verify: named" says out "qelcopy: arrived as '${alike%.JPG} (2).JPG'"
  check "look-alike, --verify: the look-alike kept" cmp "$work/alike.kept" "$alike"
  check "look-alike, --verify: safe to format" \
    says out "the card is safe to format: all 13 files verified in 1 destination"
  run --verify --mode mirror "$work/card" "$work/alike"
  check "look-alike, --verify again: exit 0, nothing copied" exits 0
  check "look-alike, --verify again: all already imported" says out "; 13 already imported"
  check "look-alike, --verify again: safe to format" says out "the card is safe to format: "
  # A mode that passes over it: "do not format", never with exit 0.
  run --verify --overwrite skip-not-older --mode mirror "$work/card" "$work/alike"
  check "look-alike, skip-not-older: do not format" says out "do not format the card: 1 of 13 files"
  check "look-alike, skip-not-older: exit 1" exits 1
}

# Errors name the path and the cause.
test_errors() {
  touch "$work/blocker"
  # source | destination | message
  local failures
  if [[ -n $emulator ]]; then
    failures=(
      "$(host_path "$work/no-card")|$(host_path "$work/dest")|cannot read the card '$(host_path "$work/no-card")'"
    )
  else
    failures=(
      "$work/no-card|$work/dest|cannot read the card '$work/no-card': No such file or directory"
      "$work/blocker|$work/dest|cannot read the card '$work/blocker': Not a directory"
      "$work/card|$work/blocker/pictures|cannot write to the destination '$work/blocker/pictures': Not a directory"
      "$work/card|/proc/qelcopy-nope|cannot write to the destination '/proc/qelcopy-nope': No such file or directory"
    )
  fi
  local entry source destination expectation
  for entry in "${failures[@]}"; do
    IFS='|' read -r source destination expectation <<<"$entry"
    run "$source" "$destination"
    check "$expectation: exit 1" exits 1
    check "$expectation: says so" says err "qelcopy: $expectation"
  done

  # A destination inside the card is refused before anything is written;
  # one whose name only begins as the card's is not inside.
  card_file DCIM/ONE.JPG 2013-05-14
  local inside
  if [[ -n $emulator ]]; then
    inside=('Q:\backup' 'q:/Backup/2024' 'Q:\DCIM')
  else
    ln -sfn "$work/card/DCIM" "$work/into-card"
    inside=("$work/card/backup" "$work/card/DCIM/new/../sorted" "$work/into-card/backup")
  fi
  local before
  before=$(find "$work/card" | sort)
  for destination in "${inside[@]}"; do
    run "$card_arg" "$destination"
    check "inside the card, $destination: exit 2" exits 2
    check "inside the card, $destination: names the card" says err "is inside the card '$card_arg'"
    check "inside the card, $destination: nothing written" test "$(find "$work/card" | sort)" == "$before"
  done
  run "$card_arg" "$(host_path "$work/card2")"
  check "a folder named as the card begins: exit 0" exits 0
  check "a folder named as the card begins: copied" test -n "$(find "$work/card2" -name ONE.JPG)"
}

# The card files of the overwrite runs, each meeting a destination that
# is newer, older, equal in time or missing. In mirror mode each goes to
# the same relative path.
overwrite_fixture() {  # DESTINATION
  rm -rf "$1" "$work/card"
  local name
  for name in NEWER OLDER EQUAL MISSING; do card_file "A/$name.JPG" 2013-05-14; done
  mkdir -p "$1/A"
  echo "destination NEWER" >"$1/A/NEWER.JPG"
  touch -d "2014-01-01 12:00:00 UTC" "$1/A/NEWER.JPG"
  echo "destination OLDER" >"$1/A/OLDER.JPG"
  touch -d "2012-01-01 12:00:00 UTC" "$1/A/OLDER.JPG"
  echo "destination EQUAL" >"$1/A/EQUAL.JPG"
  touch -d "2013-05-14 12:00:00 UTC" "$1/A/EQUAL.JPG"
}

# The names whose destination holds the card's bytes, as "NAME NAME ...".
from_card() {  # DESTINATION
  local name list=""
  for name in NEWER OLDER EQUAL MISSING; do
    cmp -s "$work/card/A/$name.JPG" "$1/A/$name.JPG" && list+="$name "
  done
  printf '%s' "${list% }"
}

# Linux: each overwrite mode over newer, older, equal and missing
# destinations, without a terminal: what is on disk, the summary's
# counts, and the exit status.
test_overwrite() {
  local destination=$work/dest
  # mode | exit | card bytes on disk afterwards | kept unanswered | summary | JSON counts
  local cases=(
    "ask|3|MISSING|NEWER|copied 1 file (24 B) in ; 3 skipped as existing (0 by answer, 3 unanswered)|copied=1 skipped_unanswered=3 not_newer=0"
    "replace|0|NEWER OLDER EQUAL MISSING||copied 4 files (90 B) in |copied=4 skipped_unanswered=0 not_newer=0"
    "update|0|OLDER MISSING||copied 2 files (46 B) in ; 2 left out as not newer|copied=2 skipped_unanswered=0 not_newer=2"
    "skip-not-older|3|MISSING|OLDER|copied 1 file (24 B) in ; 2 left out as not newer; 1 skipped as existing (0 by answer, 1 unanswered)|copied=1 skipped_unanswered=1 not_newer=2"
  )
  local entry mode status copied kept summary counts
  for entry in "${cases[@]}"; do
    IFS='|' read -r mode status copied kept summary counts <<<"$entry"
    overwrite_fixture "$destination"
    run --mode mirror --overwrite "$mode" "$work/card" "$destination"
    check "$mode: exit $status" exits "$status"
    check "$mode: card bytes in $copied" test "$(from_card "$destination")" == "$copied"
    check "$mode: summary" says out "${summary%% in *}"
    [[ $summary == *" in ;"* ]] && check "$mode: summary, after the time" says out "${summary#* in }"
    if [[ -n $kept ]]; then
      check "$mode: names a file kept for lack of an answer" says err \
        "not copied '$work/card/A/$kept.JPG': '$destination/A/$kept.JPG' exists and nobody was there to answer"
      check "$mode: hints at --overwrite" says err "--overwrite replace"
    fi
    overwrite_fixture "$destination"
    run --json --mode mirror --overwrite "$mode" "$work/card" "$destination"
    check "$mode --json: exit $status" exits "$status"
    check "$mode --json: the object matches the disk" \
      python3 "$here/check_json.py" "$work/out" $counts exit_status="$status"
  done
}

# Linux: --json over names that are not UTF-8 or need escapes in JSON,
# and for a transfer that fails before the copy.
test_json() {
  card_file "A/caf"$'\xe9'".JPG" 2013-05-14
  card_file "A/Фото.JPG" 2013-05-14
  card_file 'A/quote"back\slash.JPG' 2013-05-14
  # A byte to escape at every place of a block of sixteen, and past it.
  local escapes=('"' '\' $'\t' $'\x7f') i
  for i in $(seq 0 17); do
    card_file "A/$(printf 'x%.0s' $(seq 0 "$i"))${escapes[i % 4]}.JPG" 2013-05-14
  done
  run --json --mode mirror "$work/card" "$work/dest"
  check "--json: exit 0" exits 0
  check "--json: only the object on stdout" test "$(wc -l <"$work/out")" == 1
  check "--json: the object matches the disk" python3 "$here/check_json.py" "$work/out" \
    planned=21 copied=21 exit_status=0
  check "--json: every card file planned, by its exact name" python3 -c '
import json, os, sys
report = json.load(open(sys.argv[1]))
planned = {os.fsencode(pair["source"]) for pair in report["planned"]}
card = os.fsencode(sys.argv[2])
on_card = {os.path.join(card, b"A", name) for name in os.listdir(os.path.join(card, b"A"))}
sys.exit(planned != on_card)' "$work/out" "$work/card"

  run --json "$work/no-card" "$work/dest"
  check "--json, no card: exit 1" exits 1
  check "--json, no card: the object names the cause" python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
sys.exit(report["exit_status"] != 1 or report["result"] != -18 or
         report["error"] != "cannot read the card %r: No such file or directory" % sys.argv[2])' \
    "$work/out" "$work/no-card"
}

# Linux: the dry run lists every pair with its real paths and makes no
# file or folder.
test_dryrun() {
  card_file "DCIM/100 TEST/P0001.JPG" 2013-05-14
  card_file "DCIM/100 TEST/x:y\\z*?.JPG" 2013-05-15
  local destination="$work/new parent/pictures *"
  run --dry-run --mode mirror "$work/card" "$destination"
  check "dry run: exit 0" exits 0
  check "dry run: lists a pair" \
    says out "$work/card/DCIM/100 TEST/P0001.JPG -> $destination/DCIM/100 TEST/P0001.JPG"
  check "dry run: lists the real names" \
    says out "$work/card/DCIM/100 TEST/x:y\\z*?.JPG -> $destination/DCIM/100 TEST/x:y\\z*?.JPG"
  check "dry run: counts the files" says out "dry run: 2 files (70 B) would be copied"
  check "dry run: reports no problem" test ! -s "$work/err"
  check "dry run: makes no folder" test ! -e "$work/new parent"
  run --dry-run --quiet --mode mirror "$work/card" "$destination"
  check "dry run --quiet: only the count" \
    test "$(cat "$work/out" "$work/err")" == "dry run: 2 files (70 B) would be copied; nothing was copied"
  run --dry-run --json --mode day "$work/card" "$destination"
  check "dry run --json: exit 0" exits 0
  check "dry run --json: plans both files" python3 "$here/check_json.py" "$work/out" planned=2 copied=0
  check "dry run --json: makes no folder" test ! -e "$work/new parent"
  run -nv --mode mirror "$work/card" "$destination"
  check "dry run bundled with verbose (-nv): exit 0" exits 0
  check "dry run bundled with verbose (-nv): lists a pair" \
    says out "$work/card/DCIM/100 TEST/P0001.JPG -> $destination/DCIM/100 TEST/P0001.JPG"
  check "dry run bundled with verbose (-nv): makes no folder" test ! -e "$work/new parent"
  # The list goes past stdio's buffer, and its loss must not go unseen.
  if [[ -w /dev/full ]]; then
    "$program" --dry-run --mode mirror "$work/card" "$destination" >/dev/full 2>"$work/err"
    status=$?
    check "dry run lost to a full disk: exit 1" exits 1
    check "dry run lost to a full disk: says so" says err "cannot write the output: No space left"
  fi
  # Over an earlier import, update mode says what it leaves out.
  run --mode mirror "$work/card" "$work/dest"
  run --dry-run --overwrite update --mode mirror "$work/card" "$work/dest"
  check "dry run over a copy: exit 0" exits 0
  check "dry run over a copy: lists what is left out" \
    says out "left out, not newer than '$work/dest/DCIM/100 TEST/P0001.JPG': $work/card/DCIM/100 TEST/P0001.JPG"
  check "dry run over a copy: nothing to copy" says out "dry run: 0 files (0 B) would be copied"
}

# Linux: paths with a space, *, ?, : and \ are copied exactly, and shown
# as they are.
test_paths() {
  local card="$work/x *y?:\\card" destination="$work/pictures *?:\\new"
  mkdir -p "$card/DCIM/1 0*0?/a:b\\c"
  local name
  for name in "P 1.JPG" "P*2?.JPG" "a:b\\c/P:3\\.JPG"; do
    echo "card file $name" >"$card/DCIM/1 0*0?/$name"
  done
  run --verbose --mode mirror "$card" "$destination"
  check "special paths: exit 0" exits 0
  check "special paths: an exact mirror" diff -r "$card" "$destination"
  check "special paths: progress shows the real paths" says out \
    "copied '$card/DCIM/1 0*0?/a:b\\c/P:3\\.JPG' -> '$destination/DCIM/1 0*0?/a:b\\c/P:3\\.JPG'"
  # The question about an existing file names it as it is.
  on_terminal "n\n" --overwrite ask --mode mirror "$card" "$destination"
  check "special paths: the question names the real path" \
    says out "qelcopy: '$destination/DCIM/1 0*0?/P 1.JPG' exists."
}

# Linux: a file that fails, and a cancelled copy.
test_failures() {
  card_file A/GOOD.JPG 2013-05-14
  mkfifo "$work/card/A/PIPE.JPG"
  run --mode mirror "$work/card" "$work/dest"
  check "a FIFO on the card: exit 1" exits 1
  check "a FIFO on the card: the good file is copied" test -f "$work/dest/A/GOOD.JPG"
  check "a FIFO on the card: named with its reason" says err \
    "not copied '$work/card/A/PIPE.JPG': is a FIFO, not a file"
  check "a FIFO on the card: counted" says out "; 1 failed"

  # Permissions stop a user who is not root: as root the test runs
  # qelcopy as nobody.
  local runner=()
  ((EUID == 0)) && runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  local own=$work/own
  mkdir -p "$own/card/open" "$own/card/locked" "$own/shut"
  echo open >"$own/card/open/A.JPG"
  echo locked >"$own/card/locked/B.JPG"
  mkdir -p "$own/secret"
  echo secret >"$own/secret/SECRET.JPG"
  chmod -R a+rwX "$own"
  chmod 000 "$own/card/locked" "$own/secret/SECRET.JPG"
  chmod 555 "$own/shut"
  run --mode mirror "$own/card" "$own/dest"
  check "an unreadable card folder: exit 1" exits 1
  check "an unreadable card folder: the rest is copied" test -f "$own/dest/open/A.JPG"
  check "an unreadable card folder: named with its reason" says err \
    "cannot read the card folder '$own/card/locked': Permission denied"
  check "an unreadable card folder: the transfer says so" says err "part of the card could not be read"
  run --dry-run --mode mirror "$own/card" "$own/plan"
  check "a dry run over an unreadable card folder: exit 1" exits 1
  check "a dry run over an unreadable card folder: names it" says err \
    "cannot read the card folder '$own/card/locked': Permission denied"
  check "a dry run over an unreadable card folder: makes nothing" test ! -e "$own/plan"
  run --mode mirror "$own/secret" "$own/secret-copy"
  check "an unreadable card file: put on the card" says err \
    "not copied '$own/secret/SECRET.JPG': reading the card file failed: Permission denied (EACCES)"
  run "$own/card" "$own/shut/pictures"
  check "a destination without permission: exit 1" exits 1
  check "a destination without permission: path and cause" says err \
    "cannot write to the destination '$own/shut/pictures': Permission denied"
  chmod 755 "$own/card/locked"
  card_files_go_away
}

# Card files that go away during the import, as when the card is
# unmounted: the failure is put on the card, in words. Every file replaces
# an existing one, so none is copied ahead and each is written under a
# temporary name first; qelcopy is stopped once the first such name shows,
# and of the two card folders it has not come to yet, one goes away whole
# and the other loses one file.
card_files_go_away() {
  local gone=$work/gone folder
  for folder in A B C; do
    mkdir -p "$gone/card/$folder" "$gone/dest/$folder"
    truncate -s 128M "$gone/card/$folder/ONE.MP4" "$gone/card/$folder/TWO.MP4"
    echo old | tee "$gone/dest/$folder/ONE.MP4" >"$gone/dest/$folder/TWO.MP4"
  done
  "$program" --overwrite replace --mode mirror "$gone/card" "$gone/dest" \
    >"$work/out" 2>"$work/err" </dev/null &
  local pid=$! part
  for _ in $(seq 200000); do
    part=$(compgen -G "$gone/dest/*/.~qel-*.part") && break
  done
  kill -STOP "$pid"
  local others=()
  for folder in A B C; do
    [[ $part == "$gone/dest/$folder/"* ]] || others+=("$folder")
  done
  rm -r "$gone/card/${others[0]}" "$gone/card/${others[1]}/ONE.MP4"
  kill -CONT "$pid"
  wait "$pid"
  status=$?
  check "card files gone: exit 1" exits 1
  check "card files gone: the rest copied" \
    test "$(stat -c %s "$gone/dest/${others[1]}/TWO.MP4")" == $((128 << 20))
  check "card files gone: a folder" says err \
    "not copied '$gone/card/${others[0]}/ONE.MP4': the card folder '$gone/card/${others[0]}' is no longer there: the card may have been removed"
  check "card files gone: a file" says err \
    "not copied '$gone/card/${others[1]}/ONE.MP4': the card file is no longer there"
  rm -rf "$gone"
}

# Linux: --backup folders. One that is missing is made where its parent
# is there, as the destination is; one whose parent is missing too (its
# drive is not mounted) is refused before anything is copied anywhere. A
# backup added on a later run is filled by a plain run in every mode, the
# files imported before included, verified; each failure names its copy.
test_backups() {
  card_file A/ONE.JPG 2013-05-14
  card_file A/TWO.JPG 2013-05-14
  local dest=$work/dest
  echo a file >"$work/file"
  # backup | what the refusal says
  local refused=(
    "$work/drive/mnt|the backup folder '$work/drive/mnt' cannot be made: '$work/drive' is not there"
    "$work/file|the backup '$work/file' is not a folder"
  )
  local entry backup said dry
  for entry in "${refused[@]}"; do
    IFS='|' read -r backup said <<<"$entry"
    for dry in "" --dry-run; do
      run $dry --verify --backup "$work/made" --backup "$backup" "$work/card" "$dest"
      check "$backup $dry: exit 2" exits 2
      check "$backup $dry: named" says err "qelcopy: $said"
      check "$backup $dry: nothing copied, nor made" test ! -e "$dest" -a ! -e "$work/made"
    done
  done
  check "the drive's folder is not made" test ! -e "$work/drive"

  run --dry-run --backup "$work/new" "$work/card" "$dest"
  check "a dry run with a missing backup: exit 0" exits 0
  check "a dry run with a missing backup: makes nothing" test ! -e "$work/new" -a ! -e "$dest"
  run --verify --mode mirror --backup "$work/new/" "$work/card" "$dest"
  check "a missing backup: made, exit 0" exits 0
  check "a missing backup: filled" diff -r "$work/card" "$work/new" -x 'qelcopy-*'
  check "a missing backup: safe to format" \
    says out "the card is safe to format: all 2 files verified in 2 destinations"

  # mode | exit | the main destination's count
  local modes=(
    "keep-both|0|2 already imported"
    "ask|3|2 skipped as existing (0 by answer, 2 unanswered)"
    "replace|0|copied 2 files"
    "update|0|2 skipped as existing (2 by answer, 0 unanswered)"
    "skip-not-older|0|2 skipped as existing (2 by answer, 0 unanswered)"
  )
  local mode status_wanted count
  for entry in "${modes[@]}"; do
    IFS='|' read -r mode status_wanted count <<<"$entry"
    run --verify --mode mirror --overwrite "$mode" --backup "$work/new" --backup "$work/later-$mode" \
      "$work/card" "$dest"
    check "$mode, a backup added: exit $status_wanted" exits "$status_wanted"
    check "$mode, a backup added: $count" says out "$count"
    check "$mode, a backup added: filled" says out "backup '$work/later-$mode': copied 2 files"
    check "$mode, a backup added: the other one kept" says out "backup '$work/new': copied 0 files; 2 there already"
    check "$mode, a backup added: equals the card" diff -r "$work/card" "$work/later-$mode" -x 'qelcopy-*'
    check "$mode, a backup added: safe to format" \
      says out "the card is safe to format: all 2 files verified in 3 destinations"
  done
  run --dry-run --mode mirror --backup "$work/plain" "$work/card" "$dest"
  check "a dry run, a backup added: the files imported go to it alone" says out \
    "to the backups that lack it, already imported as '$dest/A/ONE.JPG': $work/card/A/ONE.JPG"
  check "a dry run, a backup added: counted" says out \
    "dry run: 0 files (0 B) would be copied; 2 already imported; nothing was copied"
  run --mode mirror --backup "$work/plain" "$work/card" "$dest"
  check "without --verify, a backup added: exit 0" exits 0
  check "without --verify, a backup added: filled" diff -r "$work/card" "$work/plain"

  # A folder where the main destination's copy goes: that failure names
  # its copy, beside the backup's, which arrives.
  rm -rf "$dest"
  mkdir -p "$dest/A/TWO.JPG"
  run --verify --overwrite replace --mode mirror --backup "$work/beside" "$work/card" "$dest"
  check "a main copy fails beside a backup: exit 1" exits 1
  check "a main copy fails beside a backup: names its copy" says err \
    "not copied '$work/card/A/TWO.JPG': destination '$dest/A/TWO.JPG': "
  check "a main copy fails beside a backup: the backup's arrives" cmp "$work/card/A/TWO.JPG" \
    "$work/beside/A/TWO.JPG"
  check "a main copy fails beside a backup: not safe, named" says out \
    "do not format the card: 1 of 2 files without a verified copy in every destination; '$work/card/A/TWO.JPG': destination '$dest/A/TWO.JPG': "
}

# Linux: --mhl keeps an ASC MHL history in the destination and in each
# backup, one generation a run, checked by check_mhl.py against the
# format's schemas and the copies; a history that cannot be continued is
# left as it is, and only it fails.
test_mhl() {
  local names=(A/PLAIN.JPG 'A/a&b<c>d"e'"'"'f.JPG' "A/caf"$'\xc3\xa9'".JPG" "B/Фото.JPG")
  local name
  for name in "${names[@]}"; do card_file "$name" 2013-05-14; done
  local dest=$work/dest backup=$work/backup
  has_history() {  # ROOT GENERATIONS
    python3 "$here/check_mhl.py" "$here/mhl" "$@" >"$work/checked" || { cat "$work/checked"; false; }
  }
  lists() {  # ROOT GENERATION ACTION: every card file, with ACTION
    local manifest expected
    manifest=$(compgen -G "$1/ascmhl/$(printf %04d "$2")_*.mhl") &&
      expected=$(for name in "${names[@]}"; do echo "$3 $name"; done | LC_ALL=C sort) &&
      [[ $(python3 "$here/check_mhl.py" --list "$manifest") == "$expected" ]]
  }
  # The backup named with a trailing slash is the same folder.
  run --mhl --mode mirror --backup "$backup/" "$work/card" "$dest"
  check "--mhl: exit 0" exits 0
  check "--mhl: verified" says out "the card is safe to format: all 4 files verified in 2 destinations"
  local root
  for root in "$dest" "$backup"; do
    check "--mhl: $root has a history of one generation" has_history "$root" 1
    check "--mhl: $root lists every card file as original" lists "$root" 1 original
  done

  # A changed byte of a copy: hashing it again against the manifest finds it.
  cp -p "$dest/A/PLAIN.JPG" "$work/plain.kept"
  printf 'X' | dd of="$dest/A/PLAIN.JPG" bs=1 seek=2 conv=notrunc status=none
  python3 "$here/check_mhl.py" "$here/mhl" "$dest" 1 >"$work/checked"
  check "a changed byte: found" grep -qF "hash of A/PLAIN.JPG differs" "$work/checked"
  check "a changed byte: only that file" test "$(wc -l <"$work/checked")" == 1
  cp -p "$work/plain.kept" "$dest/A/PLAIN.JPG"

  # A second run finds every file there already: a second generation of
  # them verified, the first left as it was.
  local first
  first=$(compgen -G "$dest/ascmhl/0001_*.mhl")
  cp "$first" "$work/first.mhl"
  run --mhl --mode mirror --backup "$backup" "$work/card" "$dest"
  check "--mhl again: exit 0" exits 0
  for root in "$dest" "$backup"; do
    check "--mhl again: $root has two generations" has_history "$root" 2
    check "--mhl again: $root lists every file as verified" lists "$root" 2 verified
  done
  check "--mhl again: the first generation is untouched" cmp "$work/first.mhl" "$first"

  # A history that cannot be continued: that root's history fails and is
  # left as it is; the copies go on, and the other root's history too.
  # damage | what qelcopy says
  local damages=(
    "echo '<not xml' >CHAIN|its chain cannot be continued: it is not XML"
    "sed -i 's/sequencenr=\"2\"/sequencenr=\"3\"/' CHAIN|its generation 2 is numbered '3'"
    "rm FOLDER/0001_*.mhl|cannot be read: No such file or directory"
    "sed -i 's/verified/original/' FOLDER/0002_*.mhl|is not the one its chain names"
    "touch FOLDER/0003_stray.mhl|which its chain does not name"
    "rm CHAIN|which its chain does not name"
    "rm -r FOLDER && touch FOLDER|it is not a folder"
  )
  local entry damage said count=0 kept=$work/kept good=$work/good
  cp -r "$backup/ascmhl" "$good"
  for entry in "${damages[@]}"; do
    IFS='|' read -r damage said <<<"$entry"
    count=$((count + 1))
    rm -rf "$backup/ascmhl" "$kept"
    cp -r "$good" "$backup/ascmhl"
    damage=${damage//CHAIN/$backup/ascmhl/ascmhl_chain.xml}
    eval "${damage//FOLDER/$backup/ascmhl}"
    cp -r "$backup/ascmhl" "$kept"
    card_file "C/NEW$count.JPG" 2013-05-14
    run --json --mhl --mode mirror --backup "$backup" "$work/card" "$dest"
    check "$damage: exit 1" exits 1
    check "$damage: said" says err "the media hash history '$backup/ascmhl' is left as it is: "
    check "$damage: the verdict says why" python3 -c '
import json, sys
verdict = json.load(open(sys.argv[1]))["verdict"]
sys.exit(verdict["safe_to_format"] or "left as it is" not in verdict["text"])' "$work/out"
    check "$damage: why" says err "$said"
    check "$damage: in the JSON object" python3 -c '
import json, sys
histories = json.load(open(sys.argv[1]))["mhl_histories"]
sys.exit(histories[0]["problems"] != [] or histories[1]["manifest"] != "" or
         sys.argv[2] not in histories[1]["problems"][0])' "$work/out" "$said"
    check "$damage: left as it was" diff -r "$kept" "$backup/ascmhl"
    check "$damage: the copy made" cmp "$work/card/C/NEW$count.JPG" "$backup/C/NEW$count.JPG"
    check "$damage: the destination's history goes on" has_history "$dest" $((count + 2))
  done

  # A name that is not UTF-8: left out of the manifest, named, and the run
  # fails; the other files are listed.
  card_file "D/bad"$'\xff'".JPG" 2013-05-14
  card_file "D/control"$'\x01'".JPG" 2013-05-14
  run --mhl --mode mirror "$work/card" "$work/odd"
  check "a name not UTF-8: exit 1" exits 1
  check "a name not UTF-8: named" says err \
    "left out of the history in '$work/odd': '$work/odd/D/bad"$'\xff'".JPG' (its name is not text"
  check "a control character: named" says err "'$work/odd/D/control"$'\x01'".JPG' (its name is not text"
  check "a name not UTF-8: the others listed" has_history "$work/odd" 1
  check "a name not UTF-8: no verdict of safe to format" \
    says out "do not format the card: left out of the history in '$work/odd': "
  check "a name not UTF-8: copied" cmp "$work/card/D/bad"$'\xff'".JPG" "$work/odd/D/bad"$'\xff'".JPG"

  # A card that brings a history of its own, copied in mirror mode: this
  # run's history does not write over the copy.
  local brought=$work/brought
  mkdir -p "$brought/card/ascmhl"
  echo "the card's" >"$brought/card/ascmhl/ascmhl_chain.xml"
  run --mhl --mode mirror "$brought/card" "$brought/dest"
  check "a card's own history: exit 1" exits 1
  check "a card's own history: said" says err "the card's own ascmhl folder was copied into it"
  check "a card's own history: its copy kept" diff -r "$brought/card" "$brought/dest" -x 'qelcopy-*'
  # Onto a history there already, a mirror that replaces would write the
  # card's over it: refused before anything is copied.
  run --mhl --mode mirror "$work/card" "$brought/kept"
  cp -r "$brought/kept/ascmhl" "$brought/history"
  run --mhl --mode mirror --overwrite replace "$brought/card" "$brought/kept"
  check "a card's own history onto a history: exit 1" exits 1
  check "a card's own history onto a history: said" says err "a mirror would copy onto the media hash history"
  check "a card's own history onto a history: left as it was" diff -r "$brought/history" "$brought/kept/ascmhl"
}

# Runs qelcopy on a terminal that script makes; INPUT is typed into it.
# The shell execs qelcopy: a shell left waiting (dash, when SHELL names
# /bin/sh or nothing) would die of a Ctrl-C itself and report 130.
terminal_command() { printf 'exec'; printf ' %q' "$program" "$@"; }
on_terminal() {  # INPUT ARGUMENTS...
  local input=$1
  shift
  printf '%b' "$input" | script -qec "$(terminal_command "$@")" /dev/null >"$work/out"
  status=$?
  : >"$work/err"
}

# Linux: the copy engine's questions on a terminal, Ctrl-C and --open.
test_questions() {
  card_file A/ONE.JPG 2013-05-14
  card_file A/TWO.JPG 2013-05-14
  local destination=$work/dest

  # Both card files exist at the destination, older and different.
  conflicts() {
    rm -rf "$destination"
    mkdir -p "$destination/A"
    echo old >"$destination/A/ONE.JPG"
    echo old >"$destination/A/TWO.JPG"
    touch -d "2012-01-01 12:00:00 UTC" "$destination/A/ONE.JPG" "$destination/A/TWO.JPG"
  }
  replaced() { grep -l "card file" "$destination"/A/*.JPG 2>/dev/null | wc -l; }

  # answers | exit | files replaced | summary
  local cases=(
    "y\ny\n|0|2|copied 2 files"
    "y\nn\n|0|1|1 skipped as existing (1 by answer, 0 unanswered)"
    "a\n|0|2|copied 2 files"
    "s\n|0|0|2 skipped as existing (2 by answer, 0 unanswered)"
    "maybe\nyes\nno\n|0|1|please answer y, n, a, s or q"
    "y\n|3|1|1 skipped as existing (0 by answer, 1 unanswered)"
    "q\n|1|0|1 not reached (cancelled)"
  )
  local entry answers status_wanted count summary
  for entry in "${cases[@]}"; do
    IFS='|' read -r answers status_wanted count summary <<<"$entry"
    conflicts
    on_terminal "$answers" --overwrite ask --mode mirror "$work/card" "$destination"
    check "answers $answers: exit $status_wanted" exits "$status_wanted"
    check "answers $answers: $count replaced" test "$(replaced)" == "$count"
    check "answers $answers: $summary" says out "$summary"
  done
  check "the question shows both sizes and times" says out "existing: 4 B, last written 2012-01-01"
  check "the question says the card file is newer" says out "(newer)"
  check "the question lists its answers" says out "Replace? [y]es [n]o [a]ll [s]kip all [q]uit"
  check "a terminal's progress is redrawn in place" grep -q $'\e\\[K' "$work/out"
  conflicts
  TERM=dumb on_terminal "a\n" --mode mirror "$work/card" "$destination"
  check "TERM=dumb: exit 0" exits 0
  check "TERM=dumb: progress without escape sequences" test "$(grep -c $'\e' "$work/out")" == 0
  # On a terminal of 40 columns every progress line fits in 39, the bar
  # given up before the figures.
  conflicts
  printf 'a\n' | script -qec "stty cols 40; $(terminal_command --mode mirror "$work/card" "$destination")" \
    /dev/null >"$work/out"
  tr '\r' '\n' <"$work/out" | sed 's/\x1b\[K//g' | grep -E '^[0-9]+/[0-9]+ files? ' >"$work/progress"
  check "a narrow terminal: progress is shown" test -s "$work/progress"
  check "a narrow terminal: every progress line fits" \
    test "$(awk 'length > 39' "$work/progress" | wc -l)" == 0
  check "a narrow terminal: the figures are whole" says progress "2/2 files 40 B of 40 B"

  # Ctrl-C typed at the question. qelcopy runs in the foreground, as from
  # a terminal: in a background job SIGINT would be ignored.
  conflicts
  rm -f "$work/keys" "$work/out"
  mkfifo "$work/keys"
  {
    for _ in $(seq 100); do
      grep -q "Replace?" "$work/out" 2>/dev/null && break
      sleep 0.1
    done
    printf '\003'
    exec sleep 30  # the input stays open: qelcopy must end through the Ctrl-C
  } >"$work/keys" &
  local typist=$!
  timeout 20 script -qec "$(terminal_command --overwrite ask --mode mirror "$work/card" "$destination")" \
    /dev/null <"$work/keys" >"$work/out"
  status=$?
  kill "$typist" 2>/dev/null
  wait "$typist" 2>/dev/null
  : >"$work/err"
  check "Ctrl-C: exit 1" exits 1
  check "Ctrl-C: says cancelled" says out "cancelled"
  check "Ctrl-C: nothing replaced" test "$(replaced)" == 0
  check "Ctrl-C: no partial file" test -z "$(find "$destination" -name '*.part')"

  # A closed terminal (SIGHUP) and a stop request (SIGTERM) cancel as
  # Ctrl-C does, here sent mid-copy of a large file that replaces an
  # existing one, so that it is written under a temporary name. qelcopy is
  # stopped once that name shows, so that the signal surely comes mid-copy;
  # a job in the background would ignore SIGINT unless it is reset.
  local big=$work/big signal pid
  part_shows() { compgen -G "$big/dest/A/.~qel-*.part" >/dev/null; }
  mkdir -p "$big/card/A"
  head -c 256M /dev/zero >"$big/card/A/BIG.MP4"
  for signal in TERM HUP INT; do
    rm -rf "$big/dest"
    mkdir -p "$big/dest/A"
    echo old >"$big/dest/A/BIG.MP4"
    env --default-signal=INT "$program" --overwrite replace --mode mirror "$big/card" "$big/dest" \
      >"$work/out" 2>"$work/err" </dev/null &
    pid=$!
    for _ in $(seq 200000); do
      part_shows && break
    done
    kill -STOP "$pid"
    check "SIG$signal: sent mid-copy" part_shows
    kill "-$signal" "$pid"
    kill -CONT "$pid"
    wait "$pid"
    status=$?
    check "SIG$signal: exit 1" exits 1
    check "SIG$signal: says cancelled" says err "qelcopy: cancelled"
    check "SIG$signal: the summary" says out "copied 0 files"
    check "SIG$signal: no partial file" test -z "$(find "$big/dest" -name '*.part')"
    check "SIG$signal: the existing file kept" test "$(cat "$big/dest/A/BIG.MP4")" == old
  done
  rm -rf "$big"

  # --open hands the destination to the desktop's file browser.
  mkdir -p "$work/bin"
  printf '#!/bin/sh\nprintf %%s "$1" >"%s"\n' "$work/opened" >"$work/bin/xdg-open"
  chmod +x "$work/bin/xdg-open"
  PATH=$work/bin:$PATH run --open --overwrite replace --mode mirror "$work/card" "$destination"
  check "--open: exit 0" exits 0
  # The browser is started detached, so its note may come a little later.
  for _ in $(seq 50); do
    [[ -s $work/opened ]] && break
    sleep 0.1
  done
  check "--open: opens the destination" test "$(cat "$work/opened" 2>/dev/null)" == "$destination"
  # Without a browser the import still succeeded.
  PATH=/nonexistent "$program" --open --overwrite replace --mode mirror "$work/card" \
    "$destination" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  check "--open without xdg-open: exit 0" exits 0
  check "--open without xdg-open: a warning with a hint" says err "xdg-open not found"
}

# Memory that runs out on the library's own threads (a listing read ahead,
# destinations looked up ahead, small files copied ahead: a card of 240
# files in one folder, half of it imported) ends the import with its error,
# never the process, and a plain rerun imports every file; the same for a
# host of the public header alone. The library starts fewer threads on
# fewer processors: the unit tests' allocation sweep drives all of them
# whatever the machine has.
test_memory() {
  local i failAt destination=$work/dest
  (($(nproc) < 4)) && echo "note: $(nproc) processors: small files are not copied ahead here"
  for i in $(seq 1000 1239); do
    card_file "DCIM/100CARD/P$i.$( ((i % 2)) && echo JPG || echo PNG)" "2024-01-2$((i % 3 + 1))"
  done
  local failing=(env "LD_PRELOAD=$QEL_THREADS_MALLOC_FAILURE")
  local before what
  for failAt in $(seq 0 40) 55 89 144 233 377; do
    for before in none jpg; do
      what="allocation $failAt on a thread, $before imported before"
      rm -rf "$destination"
      [[ $before == none ]] || run --mode day --types "$before" "$work/card" "$destination"
      runner=("${failing[@]}" "FAIL_AT=$failAt")
      run --mode day "$work/card" "$destination"
      runner=()
      check "$what: exit 0, or 1 for memory" test "$status" == 0 -o "$status" == 1
      [[ $status == 1 ]] && check "$what: says so" says err "out of memory"
      run --mode day "$work/card" "$destination"
      check "$what: the rerun exits 0" exits 0
      check "$what: every file" test "$(find "$destination" -type f | wc -l)" == 240
    done

    rm -rf "$destination"
    "${failing[@]}" "FAIL_AT=$failAt" "$QEL_IMPORT_HOST" day copy "$work/card" "$destination" \
      >"$work/out" 2>"$work/err"
    status=$?
    check "allocation $failAt on a host's thread: ends with a result" test "$status" -le 1
  done
}

here=$(cd "$(dirname "$0")" && pwd)
declare -F "test_$group" >/dev/null || { echo "no group $group"; exit 2; }
"test_$group"
finish
