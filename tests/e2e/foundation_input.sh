#!/usr/bin/env bash
# Input ends a saver run the way a user expects.
source "$(dirname "$0")/foundation_common.bash"

frames_run() { sed -n 's/^[0-9]* frames \([0-9]*\)$/\1/p' "$work/trace.txt"; }

# The first two mouse moves are the window appearing; the third ends the run.
printf '100 mousemove 10 10\n200 mousemove 11 11\n' >"$work/two.txt"
TOLVI_INPUT="$work/two.txt" TOLVI_MAX_FRAMES=400 run two-moves /s
[ "$rc" -eq 0 ] && [ "$(frames_run)" = 400 ] || fail "two mouse moves ended the run"

printf '100 mousemove 10 10\n200 mousemove 11 11\n300 mousemove 12 12\n' >"$work/three.txt"
TOLVI_INPUT="$work/three.txt" TOLVI_MAX_FRAMES=100000 run three-moves /s
[ "$rc" -eq 0 ] && has_line "exit 0" || fail "three mouse moves: exit $rc"
[ "$(frames_run)" -lt 100000 ] || fail "three mouse moves did not end the run"

for event in "key Space" "syskey F4" "lbutton down" "rbutton down" "close"; do
  printf '100 %s\n' "$event" >"$work/one.txt"
  TOLVI_INPUT="$work/one.txt" TOLVI_MAX_FRAMES=100000 run one /s
  [ "$rc" -eq 0 ] && has_line "exit 0" || fail "'$event': exit $rc"
  [ "$(frames_run)" -lt 100000 ] || fail "'$event' did not end the run"
done

# With the mouse and the keys switched off, only Escape ends it.
printf '[tolvi]\r\nCHECKMOUSE=0\r\nCHECKKEYBOARD=0\r\n' >"$work/tolvi.ini"
printf '100 mousemove 1 1\n110 mousemove 2 2\n120 mousemove 3 3\n130 lbutton down\n140 key A\n' >"$work/quiet.txt"
TOLVI_INPUT="$work/quiet.txt" TOLVI_MAX_FRAMES=500 run quiet /s
[ "$rc" -eq 0 ] && [ "$(frames_run)" = 500 ] || fail "input ended a run with CHECKMOUSE=0 CHECKKEYBOARD=0"
printf '100 key Escape\n' >"$work/escape.txt"
TOLVI_INPUT="$work/escape.txt" TOLVI_MAX_FRAMES=100000 run escape /s
[ "$rc" -eq 0 ] && [ "$(frames_run)" -lt 100000 ] || fail "Escape did not end the run"
echo ok
