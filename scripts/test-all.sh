#!/bin/bash
# Sets up a Debian 12 machine (as root), builds every target and runs all
# tests: native, native with sanitizers, and the win32 and win64 DLLs
# under Wine. The native and Windows tests also build the .deb and both
# .zip packages and test the hosts built against them. Any failure stops
# it; its last line says that every suite passed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh

jobs=$(nproc)
suites=(native native-asan win32 win64)
for preset in "${suites[@]}"; do
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  # The fault sweeps say how many runs they made.
  grep -h "sweep:" "build/$preset/Testing/Temporary/LastTest.log" || true
done

# The fuzzers, a fixed number of runs each.
echo "=== fuzz ==="
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

suites+=(fuzz)
printf -v passed '%s, ' "${suites[@]}"
echo "all suites passed: ${passed%, }"
