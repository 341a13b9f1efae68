#!/bin/bash
# Compiles and links the example at the top of an installed qelman.h, as
# a host's developer would copy it out, against that installed library, so
# that the example cannot drift from the header. It is not run: its paths
# are an example's.
# usage: header_example_test.sh PREFIX WORK
#   PREFIX  the installed tree's prefix (/usr of an unpacked package)
#   WORK    made anew for the run
set -uo pipefail
prefix=$1 work=$2
source "$(dirname "$0")/../support/checks.sh"
rm -rf "$work"
mkdir -p "$work"

# The indented lines after " * Example:", without the comment's margin.
awk '/^ \* Example:/ { inside = 1; next }
     inside && /^ \*   / { sub(/^ \*   /, ""); print; code = 1; next }
     inside && /^ \*$/ { if (code) print ""; next }
     inside && code { exit }' "$prefix/include/qelman.h" >"$work/example.cpp"
cat "$work/example.cpp"
check "the header holds an example host" grep -q "int main" "$work/example.cpp"

export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name qelman.pc)")
# shellcheck disable=SC2046 # the flags are words
check "the example compiles and links warning-free" \
  c++ -std=c++17 -Wall -Wextra -Werror "$work/example.cpp" -o "$work/example" \
    $(pkg-config --cflags --libs qelman)
finish
