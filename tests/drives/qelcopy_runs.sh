# Runs of qelcopy for the drive tests, sourced after tests/support/checks.sh
# with $program and $work set:
#   run ARGUMENTS...   runs qelcopy; its exit status goes to $status, its
#                      output to $work/out and $work/err
#   exits STATUS       the last run exited with STATUS

# A failed check shows the last run's status, the counts and the first
# files not copied of its --json object (else its stdout), and its stderr.
on_failure() {
  echo "  exit status $status"
  python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
print("    files:", report["files"], "error:", repr(report["error"]))
for file in report["not_copied"][:3]:
    print("    not copied (%s): %s: %s" % (file["reason"], file["source"], file["message"]))' \
    "$work/out" 2>/dev/null || sed 's/^/    /' "$work/out"
  echo "  stderr:"; sed 's/^/    /' "$work/err"
}

run() {
  "$program" "$@" >"$work/out" 2>"$work/err" </dev/null
  status=$?
}
exits() { [[ $status == "$1" ]]; }
