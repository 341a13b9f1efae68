#!/bin/bash
# Runs a fuzzer a fixed number of times over its seed corpus, with a fixed
# seed. What it adds goes to a scratch folder, never into the seeds.
#   run_fuzzer.sh FUZZER SEED_FOLDER SCRATCH_FOLDER RUNS
set -euo pipefail
fuzzer=$1 seeds=$2 scratch=$3 runs=$4
rm -rf "$scratch"
mkdir -p "$scratch/corpus" "$scratch/crashes"
exec "$fuzzer" -seed=1 -runs="$runs" -artifact_prefix="$scratch/crashes/" \
  "$scratch/corpus" "$seeds"
