#!/usr/bin/env bash
# Installs what is needed, builds, and runs the saver (arguments go to it;
# default /s, the full saver run).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
[ $# -eq 0 ] && set -- /s
exec build/tolvi05.scr "$@"
