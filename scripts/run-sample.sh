#!/bin/bash
# The main job on a fresh Debian 12 machine, as root: installs what the
# build needs, builds the native library and qelcopy, writes a sample card
# and imports it by day. Arguments go to qelcopy (see qelcopy --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh native
cmake --preset native
cmake --build --preset native --target qelcopy -j "$(nproc)"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
build/native/qelcopy "$@" 2>&1 | tee "$log"
destination=$(sed -n "s/.*the imported copy is in '\(.*\)'\$/\1/p" "$log")
if [[ -n $destination ]]; then
  echo
  echo "In $destination:"
  (cd "$destination" && find . -type f | sort | sed 's|^\./|  |')
fi
