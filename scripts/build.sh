#!/usr/bin/env bash
# Builds into build/ (or the folder given) with the options given after it.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "${TOLVI_JOBS:-$(nproc)}"
