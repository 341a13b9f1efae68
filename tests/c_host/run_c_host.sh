#!/bin/sh
# Runs the C host on an empty card folder and an empty work folder.
# usage: run_c_host.sh PROGRAM LIBRARY CARD_DIR WORK_DIR CARD_ARG WORK_ARG [EMULATOR]
# CARD_DIR and WORK_DIR are the folders on this machine; CARD_ARG and
# WORK_ARG name them as the program sees them (drive letters under Wine).
set -eu
program=$1 library=$2 card_dir=$3 work_dir=$4 card_arg=$5 work_arg=$6 emulator=${7:-}
rm -rf "$card_dir" "$work_dir"
mkdir -p "$card_dir" "$work_dir"
exec $emulator "$program" "$library" "$card_arg" "$work_arg"
