#!/bin/bash
# End-to-end runs of qelcopy, natively or under Wine, one group of cases
# per call.
# usage: qelcopy_test.sh GROUP PROGRAM WORK_FOLDER VERSION [EMULATOR]
#   GROUP        usage, sample, import or questions (questions: Linux only)
#   WORK_FOLDER  made anew for the run
# Under Wine the card is a drive, as on Windows: Q: of $WINEPREFIX shows
# WORK_FOLDER/card, and other folders are reached through Z:.
set -u
group=$1 program=$2 work=$3 version=$4 emulator=${5:-}
passed=0 failed=0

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

check() {  # DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
    echo "  exit status $status; stdout:"; sed 's/^/    /' "$work/out"
    echo "  stderr:"; sed 's/^/    /' "$work/err"
  fi
}

# Runs qelcopy with ARGUMENTS; its exit status goes to $status, its output
# (without Windows' carriage returns) to $work/out and $work/err.
run() {
  $emulator "$program" "$@" >"$work/out.raw" 2>"$work/err.raw" </dev/null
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
    "0|qelcopy $version|--version"
    "2|unknown option '--bogus'|--bogus"
    "2|unknown type 'gif'|--types jpg,gif $card_arg $(host_path "$work/dest")"
    "2|unknown type ''|--types jpg,,png $card_arg $(host_path "$work/dest")"
    "2|--mode takes mirror, month or day|--mode week"
    "2|--overwrite takes ask, replace or skip-not-older|--overwrite=always"
    "2|--mode needs a value|--mode"
    "2|give both SOURCE and DESTINATION|$card_arg"
    "2|--today-folder needs --mode mirror|--today-folder $card_arg $(host_path "$work/dest")"
  )
  local entry expected text arguments stream
  for entry in "${cases[@]}"; do
    IFS='|' read -r expected text arguments <<<"$entry"
    run $arguments  # split into words on purpose
    stream=err
    [[ $expected == 0 ]] && stream=out
    check "qelcopy $arguments: exit $expected" exits "$expected"
    check "qelcopy $arguments: says \"$text\"" says "$stream" "$text"
  done
  check "a usage error copies nothing" test ! -e "$work/dest"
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
    destination=$(sed -n 's/^destination: //p' "$work/out")
    check "the sample run names its card" says out "sample card: $work/qelcopy-sample-"
  fi
  check "the sample run exits 0" exits 0
  check "the sample files arrived in day folders" sample_arrived "$destination"
  check "the sample spans several days" test "$(ls "$destination" | wc -l)" -gt 1
  [[ -n $emulator ]] || check "the sample run counts its files" says out "copied 6 files"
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
  local entry options expectations expectation destination number=0
  for entry in "${cases[@]}"; do
    IFS='|' read -r options expectations <<<"${entry//$'\n'/ }"
    destination=$work/dest-$((number += 1))
    run $options "$card_arg" "$(host_path "$destination")"  # options split on purpose
    check "$options: exit 0" exits 0
    for expectation in $expectations; do
      check "$options: $expectation" meets "$destination" "$expectation"
    done
  done
  if [[ -z $emulator ]]; then
    # The day import ran with stderr not a terminal: a few plain lines.
    run --mode day "$card_arg" "$work/dest-plain"
    check "progress off a terminal is a few lines" test "$(wc -l <"$work/err")" -le 4
  fi

  # The dry run lists each pair and makes nothing.
  run --dry-run --mode mirror --types jpg,pdf "$card_arg" "$(host_path "$work/planned/pictures")"
  check "dry run: exit 0" exits 0
  check "dry run: lists a pair" says out "P0001.JPG -> $(host_path "$work/planned/pictures")"
  check "dry run: counts the files" says out "dry run: 2 files"
  check "dry run: makes no folder" test ! -e "$work/planned"

  # A file where the destination's parent folder should be.
  touch "$work/blocker"
  # source | destination | message
  local failures=(
    "$card_arg|$(host_path "$work/blocker/pictures")|destination is not writable"
    "$(host_path "$work/no-card")|$(host_path "$work/dest-1")|source volume cannot be read"
  )
  local source
  for entry in "${failures[@]}"; do
    IFS='|' read -r source destination expectation <<<"$entry"
    run "$source" "$destination"
    check "$expectation: exit 1" exits 1
    check "$expectation: says so" says err "$expectation"
  done

  # A second import leaves alone what is there and not older, here a copy
  # changed since.
  destination=$work/dest-again
  run --overwrite skip-not-older --mode mirror "$card_arg" "$(host_path "$destination")"
  check "first import: exit 0" exits 0
  local copy=$destination/DCIM/100TEST/P0001.JPG
  echo "changed at the destination" >"$copy"
  touch -r "$work/card/DCIM/100TEST/P0001.JPG" "$copy"
  run --overwrite skip-not-older --mode mirror "$card_arg" "$(host_path "$destination")"
  check "second import: exit 0" exits 0
  check "second import: the copy is left alone" grep -q "changed at the destination" "$copy"
  [[ -n $emulator ]] || check "second import copies nothing" says out "copied 0 files"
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
  }
  replaced() { grep -l "card file" "$destination"/A/*.JPG 2>/dev/null | wc -l; }
  # The command line that script runs in a shell on a new terminal. The
  # shell execs qelcopy: a shell left waiting (dash, when SHELL names
  # /bin/sh or nothing) would die of the Ctrl-C itself and report 130.
  terminal_command() { printf 'exec'; printf ' %q' "$program" "$@"; }
  # On a terminal: script gives qelcopy one, and types INPUT into it.
  on_terminal() {  # INPUT ARGUMENTS...
    local input=$1
    shift
    printf '%b' "$input" | script -qec "$(terminal_command "$@")" /dev/null >"$work/out"
    status=$?
    : >"$work/err"
  }

  # answers | files replaced | summary
  local cases=("y\ny\n|2|0 skipped" "y\nn\n|1|1 skipped" "a\n|2|0 skipped" "N\n|0|2 skipped")
  local entry answers count summary
  for entry in "${cases[@]}"; do
    IFS='|' read -r answers count summary <<<"$entry"
    conflicts
    on_terminal "$answers" --mode mirror "$work/card" "$destination"
    check "answers $answers: exit 0" exits 0
    check "answers $answers: $count replaced" test "$(replaced)" == "$count"
    check "answers $answers: $summary" says out "$summary"
  done

  conflicts
  run --mode mirror "$work/card" "$destination"
  check "without a terminal: exit 0" exits 0
  check "without a terminal: nothing replaced" test "$(replaced)" == 0
  check "without a terminal: both skipped" says out "2 skipped"

  # Ctrl-C typed at the question. qelcopy runs in the foreground, as from
  # a terminal: in a background job SIGINT would be ignored.
  conflicts
  rm -f "$work/keys" "$work/out"
  mkfifo "$work/keys"
  {
    for _ in $(seq 100); do
      grep -q "Replace it" "$work/out" 2>/dev/null && break
      sleep 0.1
    done
    printf '\003'
    exec sleep 30  # the input stays open: qelcopy must end through the Ctrl-C
  } >"$work/keys" &
  local typist=$!
  timeout 20 script -qec "$(terminal_command --mode mirror "$work/card" "$destination")" \
    /dev/null <"$work/keys" >"$work/out"
  status=$?
  kill "$typist" 2>/dev/null
  wait "$typist" 2>/dev/null
  : >"$work/err"
  check "Ctrl-C: exit 1" exits 1
  check "Ctrl-C: says cancelled" says out "cancelled"
  check "Ctrl-C: nothing replaced" test "$(replaced)" == 0
  check "Ctrl-C: no partial file" test -z "$(find "$destination" -name '*.part')"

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
}

"test_$group"
echo "$passed passed, $failed failed"
((failed == 0))
