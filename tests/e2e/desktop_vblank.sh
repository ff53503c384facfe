#!/usr/bin/env bash
# WAITVB=1 without the frame limiter: on a server with the Present extension
# (Xvfb counts about 60 frames a second on its screen) the saver shows no more
# frames a second than the screen has; without Present nothing is waited
# for, and the run goes on as before.
source "$(dirname "$0")/desktop_common.bash"

# elapsed FRAMES: the seconds a saver run of FRAMES frame passes takes.
elapsed() {
  local start end
  start=$(date +%s%N)
  (cd "$work" && TOLVI_MAX_FRAMES=$1 TOLVI_TRACE="$work/trace$1.txt" timeout 60 ./tolvi05.scr /s 2>"$work/run$1.err") ||
    fail "a run of $1 frames failed"
  end=$(date +%s%N)
  grep -q " frames $1\$" "$work/trace$1.txt" || fail "the trace of a run of $1 frames: $(grep frames "$work/trace$1.txt")"
  echo $(( (end - start) / 1000000 ))
}
# frame_ms: milliseconds a frame, from the difference of a short and a long run
# (which leaves the start-up out).
frame_ms() {
  local short long
  short=$(elapsed 30)
  long=$(elapsed 150)
  awk -v a="$short" -v b="$long" 'BEGIN { printf "%.2f\n", (b - a) / 120 }'
}

printf '[tolvi]\nFORCESIZE=0\nFORCECOLORBIT=0\nSNOWNUM=5\nFPSLIMITER=0\nWAITVB=1\n' >"$work/tolvi.ini"

start_x 640x480x24
xdpyinfo -queryExtensions >"$work/extensions" 2>&1
grep -q '^ *Present ' "$work/extensions" || fail "this Xvfb has no Present extension"
make_desktop 640x480
ms=$(frame_ms)
# 60 frames a second are 16.7 ms a frame; a busy machine only makes it longer.
awk -v ms="$ms" 'BEGIN { exit !(ms >= 14) }' || fail "WAITVB=1 with Present: $ms ms a frame, faster than the screen's 16.7"
echo "WAITVB=1 with Present: $ms ms a frame (the screen: 16.7)"

# Without Present (Xvfb cannot be started without it: TOLVI_NO_PRESENT
# leaves it unused): no wait, and the run goes on as before.
export TOLVI_NO_PRESENT=1
ms=$(frame_ms)
awk -v ms="$ms" 'BEGIN { exit !(ms < 10) }' || fail "WAITVB=1 without Present: $ms ms a frame, waited for"
start_saver nopresent /s
wait_drawing
xdotool key Escape
wait_saver 8
[ "$rc" -eq 0 ] || fail "WAITVB=1 without Present: exit code $rc after Escape"
echo "WAITVB=1 without Present: $ms ms a frame, not waited for"
