#!/bin/sh
# One bounded fuzz run as a test: run_fuzzer.sh <fuzzer> <fresh corpus dir> <libFuzzer arguments...>
# TORVIK_FUZZ_RUNS inputs (default 20000, the seeds included) with libFuzzer's random seed
# TORVIK_FUZZ_SEED (default 1, so that a run can be repeated; 0 takes a new seed each time).
# The fresh directory, emptied first, receives the new inputs; the seed directories among the
# arguments are only read. libFuzzer's running commentary goes to <fresh corpus dir>.log; the test
# shows its closing figures, or on a failure the report with the path of the input that failed.
fuzzer=$1
work=$2
shift 2
rm -rf "$work"
mkdir -p "$work" || exit 1
log=$work.log
if "$fuzzer" "$work" -runs="${TORVIK_FUZZ_RUNS:-20000}" -seed="${TORVIK_FUZZ_SEED:-1}" "$@" \
     >"$log" 2>&1; then
  grep -E '^(Done|stat::)' "$log"
  exit 0
else
  status=$?
  # The sanitizer's or the target's report and libFuzzer's note of the saved input come last.
  tail -n 80 "$log"
  echo "run_fuzzer: $(basename "$fuzzer") failed with status $status; whole log: $log"
  exit 1
fi
