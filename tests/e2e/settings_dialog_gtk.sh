#!/usr/bin/env bash
# The GTK settings dialog under Xvfb: it opens centred on the screen with its
# controls drawn, a slider dragged with the mouse, a check box and OK clicked
# write tolvi.ini, and the run exits 0; Escape ends a run and leaves the file
# alone. The program itself runs on its desktop back end when it has one,
# else the GTK dialog runner over the headless back end. Skipped (77) without
# Xvfb, xdotool or
# the GTK dialog runner. Leaves the screenshot beside the program.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM" >&2; exit 2; }
bin=$(cd "$(dirname "$1")" && pwd)
runner="$bin/gtk_dialog_run"
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
[ -x "$runner" ] || { echo "skipped: no $runner"; exit 77; }

work=$(mktemp -d)
xvfb=""; pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/run.err" ] && sed 's/^/  stderr: /' "$work/run.err" >&2; exit 1; }

for n in $(seq 71 99); do [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }; done
Xvfb "$display" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 1 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

for name in $(env | sed -n 's/^\(TOLVI_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$name"; done
# The program itself on the desktop back end when it has one; otherwise the
# settings run that shows the GTK dialog over the headless back end.
cp "$1" "$work/tolvi05.scr"
cp "$runner" "$work/"
if TOLVI_BACKEND=desktop "$work/tolvi05.scr" -p 1 2>&1 >/dev/null | grep -q "not built yet"; then
  run_dialog() { exec env TOLVI_CLOCK=real "$work/gtk_dialog_run" /c; }
else
  run_dialog() { exec env TOLVI_BACKEND=desktop "$work/tolvi05.scr" /c; }
fi
printf '[tolvi]\r\nCPUUSE=10\r\nSNOWNUM=3\r\nGRAYSCALE=0\r\n[tolvi res]\r\nRES00=640x480,16bit\r\n' >"$work/tolvi.ini"
# Starts a settings run and waits for its dialog; X Y WIDTH HEIGHT: its place.
open_dialog() {
  TOLVI_WININI="$work/win.ini" run_dialog 2>"$work/run.err" &
  pid=$!
  wid=""
  for _ in $(seq 1 100); do
    wid=$(xdotool search --onlyvisible --name '^tolvi$' 2>/dev/null | head -1) && [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no dialog window appeared"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$wid")"
}
# Waits for the run to end; fails unless it exits 0.
wait_end() {
  # A sanitizer build takes its time at exit (the leak check over GTK's heap).
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the run did not end after $1"
  set +e; wait "$pid"; rc=$?; set -e
  pid=""
  [ "$rc" -eq 0 ] || fail "$1: exit $rc"
}

open_dialog
# The window is the template's 190 x 231 dialog units, centred.
[ $((X * 2 + WIDTH - 1024)) -ge -2 ] && [ $((X * 2 + WIDTH - 1024)) -le 2 ] || fail "not centred across: x $X width $WIDTH"
[ $((Y * 2 + HEIGHT - 768)) -ge -2 ] && [ $((Y * 2 + HEIGHT - 768)) -le 2 ] || fail "not centred down: y $Y height $HEIGHT"
at() {  # at DU_X DU_Y: screen pixels of a point given in dialog units
  awk -v x="$X" -v y="$Y" -v w="$WIDTH" -v h="$HEIGHT" -v u="$1" -v v="$2" \
    'BEGIN { printf "%d %d", x + u * w / 190, y + v * h / 231 }'
}
# Mapped is not yet drawn (a sanitizer build under load is slow): look again
# until the controls are there.
colours=0
for _ in $(seq 1 50); do
  import -window root "$work/dialog.png"
  colours=$(convert "$work/dialog.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" -format %k info:)
  [ "$colours" -ge 8 ] && break
  sleep 0.2
done
cp "$work/dialog.png" "$bin/settings_dialog_gtk.png"
[ "$colours" -ge 8 ] || fail "the dialog shows only $colours colours"

# The amount slider (1010: 96,44 80x20): from its knob at 3 to its right end.
xdotool mousemove $(at 119 54) mousedown 1
sleep 0.2
xdotool mousemove $(at 150 54); sleep 0.1
xdotool mousemove $(at 178 54); sleep 0.2
xdotool mouseup 1; sleep 0.2
# "白黒にする" (1008: 20,124 49x10), then OK (1: 112,208 32x16).
xdotool mousemove $(at 26 129) click 1; sleep 0.3
xdotool mousemove $(at 128 216) click 1

wait_end OK
ini=$(tr -d '\r' <"$work/tolvi.ini")
grep -qx 'SNOWNUM=10' <<<"$ini" || fail "the dragged slider was not saved: $(grep SNOWNUM <<<"$ini")"
grep -qx 'GRAYSCALE=1' <<<"$ini" || fail "the clicked box was not saved"
grep -qx 'CPUUSE=10' <<<"$ini" || fail "an untouched slider changed"

# Escape (the keys go to the window under the pointer) cancels: the file stays.
cp "$work/tolvi.ini" "$work/saved.ini"
open_dialog
xdotool mousemove $(at 178 54) mousedown 1 mousemove $(at 100 54) mouseup 1
sleep 0.2
xdotool mousemove $(at 95 120) key Escape
wait_end Escape
cmp -s "$work/tolvi.ini" "$work/saved.ini" || fail "Escape changed tolvi.ini"
echo "GTK settings dialog: ok"
