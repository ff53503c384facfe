#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once in the normal
# build and once under AddressSanitizer + UndefinedBehaviorSanitizer; then
# a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
jobs=${TOLVI_JOBS:-$(nproc)}
# The saver itself reports TOLVI_ variables it does not know; the tests run
# it with the environment they set up, not with the build's.
run_ctest() { (cd "$1" && env -u TOLVI_JOBS ctest --output-on-failure -j "$jobs"); }

echo "== build"
scripts/build.sh build
echo "== tests"
run_ctest build

echo "== sanitizer build"
scripts/build.sh build-asan -DTOLVI_SANITIZE=ON -DTOLVI_BENCH=OFF
echo "== sanitizer tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest build-asan

echo "== fuzz targets (a short run of each)"
scripts/fuzz.sh
