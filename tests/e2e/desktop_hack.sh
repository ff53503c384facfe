#!/usr/bin/env bash
# The saver as an xscreensaver hack on a real X screen: it draws into the
# window it is given at that window's size, nowhere else; input does not end
# it; the window's end or SIGTERM does. A window that is not there is an error.
source "$(dirname "$0")/desktop_common.bash"
start_x 800x600x24
make_desktop 800x600

# target: a 400 x 300 window at (50, 40); its id in $target, its client in $targetpid.
target() {
  "$xtool" window 400x300 xscreensaver >"$work/target.id" &
  targetpid=$!
  for _ in $(seq 100); do [ -s "$work/target.id" ] && break; sleep 0.05; done
  target=$(head -n1 "$work/target.id")
  [ -n "$target" ] || fail "no target window"
}

target
import -window root "$work/before.png"
start_saver hack --window-id "$target"
for _ in $(seq 100); do
  import -window root "$work/hack.png"
  [ "$(differing "$work/before.png" "$work/hack.png")" -gt 60000 ] && break
  sleep 0.2
done
convert "$work/before.png" -fill black -draw 'rectangle 50,40 449,339' "$work/out-before.png"
convert "$work/hack.png" -fill black -draw 'rectangle 50,40 449,339' "$work/out-hack.png"
n=$(differing "$work/before.png" "$work/hack.png")
[ "$n" -gt 60000 ] || fail "the hack does not draw into its window ($n of 120000 pixels changed)"
n=$(differing "$work/out-before.png" "$work/out-hack.png")
[ "$n" = "0" ] || fail "the hack drew $n pixels outside its window"
[ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/hack.png" "$DESKTOP_TEST_SHOTS/hack.png"
[ "$(xwininfo -root -children | grep -c '"tolvi"')" -eq 0 ] || fail "the hack made a window of its own"
for x in 100 300 500 700; do xdotool mousemove $x 200; sleep 0.05; done
xdotool key Escape
sleep 1
kill -0 "$spid" 2>/dev/null || fail "input ended the hack"
kill "$targetpid"; wait "$targetpid" 2>/dev/null || true
wait_saver 8
[ "$rc" -eq 0 ] || fail "the hack did not end with its window (exit code $rc)"
echo "the hack drew into its window only, took no input and ended with the window"

target
start_saver term --window-id "$target"
sleep 2
# To the program itself: timeout would pass the signal on twice.
kill -TERM "$(pgrep -P "$spid")"
wait_saver 8
[ "$rc" -eq 0 ] || fail "SIGTERM did not end the hack cleanly (exit code $rc)"
kill "$targetpid" 2>/dev/null || true
echo "SIGTERM ended the hack"

start_saver nowhere --window-id 0x3f00001
wait_saver 8
[ "$rc" -eq 1 ] || fail "a hack with no window to draw into: exit code $rc, not 1"
grep -q 'window to draw into' "$work/nowhere.err" || fail "no line saying the window is not there"
echo "a missing window ends the hack with exit code 1"
