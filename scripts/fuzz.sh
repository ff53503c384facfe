#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for a
# short while (TOLVI_FUZZ_SECONDS, default 20), all at once, seeded from
# fuzz/corpus/. New inputs go to build-fuzz/corpus/, findings to
# build-fuzz/findings/. Fails when any target finds something.
#   scripts/fuzz.sh              every target
#   scripts/fuzz.sh ini picture  some of them
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${TOLVI_FUZZ_SECONDS:-20}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(ini picture command_line input_script)

CC=clang CXX=clang++ scripts/build.sh build-fuzz -DTOLVI_FUZZ=ON

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/findings
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  quiet=()
  # The input script's complaints about bad lines would fill the log.
  [ "$t" = input_script ] && quiet=(-close_fd_mask=2)
  build-fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${quiet[@]}" \
    -artifact_prefix="build-fuzz/findings/$t-" -print_final_stats=1 \
    "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"build-fuzz/fuzz-$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $t: $(grep -o 'stat::number_of_executed_units: [0-9]*' "build-fuzz/fuzz-$t.log" | grep -o '[0-9]*$') inputs, no finding"
  else
    echo "fuzz $t: FINDING (log build-fuzz/fuzz-$t.log)"
    tail -n 40 "build-fuzz/fuzz-$t.log"
    status=1
  fi
done
exit $status
