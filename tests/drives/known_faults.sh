# Cells of a shell test that fail for a known fault of today's code,
# sourced after tests/support/checks.sh. QEL_DRIVES_KNOWN_FAULTS lists
# them, comma-separated (tests/drives/CMakeLists.txt keeps the list):
#   known_fault CELL     prints "known fault, skipped: CELL" and succeeds
#                        when CELL is listed, else fails
#   skip_cell CELL WHY   prints "WHY, skipped: CELL" and counts it
#   finish_cells         as finish, but exits 77 (ctest's skip) when a
#                        cell was skipped and every check passed
skipped_cells=0
skip_cell() {  # CELL WHY
  echo "$2, skipped: $1"
  skipped_cells=$((skipped_cells + 1))
}
known_fault() {  # CELL
  [[ ,${QEL_DRIVES_KNOWN_FAULTS:-}, == *,$1,* ]] && skip_cell "$1" "known fault"
}
finish_cells() {
  if ((failed == 0 && skipped_cells > 0)); then
    echo "$passed passed, $failed failed, $skipped_cells skipped"
    exit 77
  fi
  finish
}
