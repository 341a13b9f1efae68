# Counted checks for the shell tests, sourced by each.
#   check DESCRIPTION COMMAND...  runs COMMAND and counts it; on a failure
#                                 it names DESCRIPTION and then calls the
#                                 test's own on_failure, if it has one
#   finish                        prints the closing line and exits 0 only
#                                 when every check passed
passed=0 failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
    if declare -F on_failure >/dev/null; then on_failure; fi
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
  exit
}
