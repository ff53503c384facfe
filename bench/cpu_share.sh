#!/usr/bin/env bash
# The saver's processor share at its default pacing (30 frames a second, no
# throttle) on the headless back end with the real clock: a saver run of
# SECONDS (default 30) per screen, ended by an Escape key from the input
# script, its user + system time over its wall time.
#
#   bench/cpu_share.sh [build/tolvi05.scr] [SECONDS]
#
# 640x480x16 runs with the default settings (which force that mode);
# 1920x1080x32 with FORCESIZE=0 and FORCECOLORBIT=0 on a desktop of that size.
set -euo pipefail
program=$(realpath "${1:-build/tolvi05.scr}")
seconds=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%d key Escape\n' "$((seconds * 1000))" >"$work/input.txt"

run() {  # name screen ini-lines
    local dir="$work/$1"
    mkdir -p "$dir"
    cp "$program" "$dir/tolvi05.scr"
    printf '[tolvi]\n%s' "$3" >"$dir/tolvi.ini"
    TOLVI_CLOCK=real TOLVI_SCREEN="$2" TOLVI_INPUT="$work/input.txt" TOLVI_TRACE="$dir/trace.txt" \
        python3 - "$dir/tolvi05.scr" "$1" "$dir/trace.txt" <<'EOF'
import os, sys, time
# Spawned and waited for directly, so that the figure is the program's own
# time: a forked copy of this interpreter would add its own start-up to it.
start = time.monotonic()
pid = os.posix_spawn(sys.argv[1], [sys.argv[1], "/s"], os.environ)
_, _, use = os.wait4(pid, 0)
wall = time.monotonic() - start
cpu = use.ru_utime + use.ru_stime
frames = [l.split()[2] for l in open(sys.argv[3]) if " frames " in l]
print(f"{sys.argv[2]:>14}: {100 * cpu / wall:5.2f} % of a core  ({cpu * 1000:.0f} ms in {wall:.1f} s, "
      f"{frames[0] if frames else '?'} frame passes, peak {use.ru_maxrss / 1024:.0f} MiB)")
EOF
}

run 640x480x16 640x480x16 ""
run 1920x1080x32 1920x1080x32 $'FORCESIZE=0\nFORCECOLORBIT=0\n'
