#!/usr/bin/env bash
# Installs what is needed, builds, and runs the saver (arguments go to it;
# default /s, the full saver run).
#
# With a display the saver covers the screen until the mouse or a key ends
# it. Without one the run is headless: unless you set them yourself, it runs
# 300 frames and leaves the last picture it showed in build/tolvi-snapshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
[ $# -eq 0 ] && set -- /s
headless=1
if [ "${TOLVI_BACKEND:-}" = desktop ] || { [ -n "${DISPLAY:-}" ] && [ "${TOLVI_BACKEND:-}" != headless ]; }; then
  headless=0
fi
if [ "$headless" -eq 1 ]; then
  export TOLVI_MAX_FRAMES=${TOLVI_MAX_FRAMES:-300}
  export TOLVI_SNAPSHOT=${TOLVI_SNAPSHOT:-$PWD/build/tolvi-snapshot.png}
fi
status=0
build/tolvi05.scr "$@" || status=$?
[ -n "${TOLVI_SNAPSHOT:-}" ] && [ -f "$TOLVI_SNAPSHOT" ] && echo "The last picture shown: $TOLVI_SNAPSHOT"
exit $status
