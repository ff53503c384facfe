#!/usr/bin/env bash
# Installs what is needed, builds, and runs the saver (arguments go to it;
# default /s, the full saver run).
#
# Until the desktop back end exists the run is headless: unless you set them
# yourself, it runs 300 frames and leaves the last picture it showed in
# build/tolvi-snapshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
[ $# -eq 0 ] && set -- /s
export TOLVI_MAX_FRAMES=${TOLVI_MAX_FRAMES:-300}
export TOLVI_SNAPSHOT=${TOLVI_SNAPSHOT:-$PWD/build/tolvi-snapshot.png}
status=0
build/tolvi05.scr "$@" || status=$?
[ -f "$TOLVI_SNAPSHOT" ] && echo "The last picture shown: $TOLVI_SNAPSHOT"
exit $status
