#!/usr/bin/env bash
# Several monitors: one wide Xvfb screen split into RandR monitors of their
# own sizes (1280x1024 and 640x480, the rest of the root on no monitor).
# The default 640x480 picture shows on each monitor scaled with its aspect
# kept between black bars, pixel for pixel the headless picture; FORCESIZE 0
# spans the root as it is; monitors removed and added mid-run are followed,
# and so is the root shrinking and growing.
# Then the window kind: override-redirect on X11, a managed full-screen
# window in a Wayland session (XWayland), the grabs held either way.
source "$(dirname "$0")/desktop_common.bash"
command -v xrandr >/dev/null || { echo "SKIP: xrandr is not installed"; exit 0; }
command -v xprop >/dev/null || { echo "SKIP: xprop is not installed"; exit 0; }
start_x 2560x1024x24
# The monitors' millimetres do not matter; a monitor on the screen's output
# replaces the server's own.
if ! xrandr --setmonitor big 1280/340x1024/270+0+0 screen >/dev/null 2>&1 ||
   ! xrandr --setmonitor small 640/170x480/127+1280+0 none >/dev/null 2>&1; then
  echo "SKIP: this X server cannot split its screen into RandR monitors"
  exit 0
fi
[ "$(xrandr --listmonitors | head -n1)" = "Monitors: 2" ] || fail "the two monitors are not listed: $(xrandr --listmonitors)"
make_desktop 2560x1024
printf '[tolvi]\nSNOWNUM=0\n[Snow]\nFRAME=0\n' >"$work/tolvi.ini"

headless() {  # NAME: the headless picture of tolvi.ini over the wide desktop
  (cd "$work" && TOLVI_BACKEND=headless TOLVI_SCREEN=2560x1024x32 TOLVI_DESKTOP="$work/desk.png" \
     TOLVI_MAX_FRAMES=150 TOLVI_SNAPSHOT="$work/$1" timeout 60 ./tolvi05.scr /s 2>"$work/$1.err") ||
    fail "the headless run for $1 failed"
}
headless small.png
[ "$(identify -format %wx%h "$work/small.png")" = "640x480" ] || fail "the headless picture is not 640x480"
# Doubled between bars on the big monitor, as it is on the small one, black elsewhere.
convert -size 2560x1024 xc:black \( "$work/small.png" -scale 200% \) -geometry +0+32 -composite \
  "$work/small.png" -geometry +1280+0 -composite "$work/want-mixed.png"
# Two monitors of 1280x1024: doubled on each.
convert "$work/small.png" -scale 200% -background black -gravity center -extent 1280x1024 "$work/half.png"
convert "$work/half.png" "$work/half.png" +append "$work/want-halves.png"
# Only the big monitor left.
convert "$work/half.png" -background black -gravity west -extent 2560x1024 "$work/want-left.png"

keep() { [ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/$1" "$DESKTOP_TEST_SHOTS/monitors-$1" || true; }

end_with_escape() {
  xdotool key Escape
  wait_saver 8
  [ "$rc" -eq 0 ] || fail "$1: exit code $rc after Escape"
}

for way in render software; do
  if [ "$way" = software ]; then export TOLVI_NO_RENDER=1; fi
  start_saver "$way" /s
  wait_shown
  shows "$work/want-mixed.png" "$work/$way.png" ||
    fail "$way: $(differing "$work/want-mixed.png" "$work/$way.png") pixels differ from the picture on each monitor"
  keep "$way.png"
  end_with_escape "$way"
  echo "$way: each monitor shows the 640x480 picture scaled to it, aspect kept, black around"
done
unset TOLVI_NO_RENDER

# Monitors going and coming while the saver runs: the picture follows.
start_saver follow /s
wait_shown
shows "$work/want-mixed.png" "$work/follow-start.png" || fail "follow: the run did not start on both monitors"
xrandr --delmonitor small >/dev/null
shows "$work/want-left.png" "$work/follow-removed.png" ||
  fail "a monitor removed: $(differing "$work/want-left.png" "$work/follow-removed.png") pixels differ from the big monitor alone"
keep follow-removed.png
xrandr --setmonitor right 1280/340x1024/270+1280+0 none >/dev/null
shows "$work/want-halves.png" "$work/follow-added.png" ||
  fail "a monitor added: $(differing "$work/want-halves.png" "$work/follow-added.png") pixels differ from the picture on both"
keep follow-added.png
kill -0 "$spid" 2>/dev/null || fail "the saver ended while the monitors changed"
echo "a monitor removed and one added mid-run: the picture followed"

# The root itself shrinks to 1920 wide (its output switched off: the right
# monitor, cut to 640x1024, shows the picture as it is between bars) and
# grows back: the window follows the root and the run goes on.
convert -size 1920x1024 xc:black \( "$work/small.png" -scale 200% \) -geometry +0+32 -composite \
  "$work/small.png" -geometry +1280+272 -composite "$work/want-shrunk.png"
xrandr --output screen --off --fb 1920x1024
shows "$work/want-shrunk.png" "$work/shrunk.png" ||
  fail "the root shrunk: $(differing "$work/want-shrunk.png" "$work/shrunk.png") pixels differ ($(identify -format %wx%h "$work/shrunk.png"))"
keep shrunk.png
xrandr --fb 2560x1024 --output screen --auto
shows "$work/want-halves.png" "$work/grown.png" ||
  fail "the root grew back: $(differing "$work/want-halves.png" "$work/grown.png") pixels differ"
kill -0 "$spid" 2>/dev/null || fail "the saver ended when the root changed size"
echo "the root shrunk and grew back mid-run: the run went on"
# The mouse over the second monitor is the program's mouse too: three moves end it.
xdotool mousemove 1500 200; sleep 0.1; xdotool mousemove 1700 300; sleep 0.1; xdotool mousemove 1900 400
wait_saver 8
[ "$rc" -eq 0 ] || fail "three mouse moves on the second monitor: exit code $rc (124: it did not end)"
echo "three mouse moves on the second monitor ended the run cleanly"

# FORCESIZE 0: the scene at the root's size, spanning the monitors as they lie.
printf '[tolvi]\nFORCESIZE=0\nFORCECOLORBIT=0\nSNOWNUM=0\n[Snow]\nFRAME=0\n' >"$work/tolvi.ini"
headless wide.png
[ "$(identify -format %wx%h "$work/wide.png")" = "2560x1024" ] || fail "the FORCESIZE 0 headless picture is not 2560x1024"
start_saver span /s
wait_shown
shows "$work/wide.png" "$work/span.png" ||
  fail "FORCESIZE 0: $(differing "$work/wide.png" "$work/span.png") pixels differ from the headless picture"
keep span.png
end_with_escape "FORCESIZE 0"
echo "FORCESIZE 0: one picture of the root's size spans both monitors"

# The window kind, and the grabs it holds.
window_kind() {  # NAME: the saver's full-screen window is checked and ended
  local id
  id=$(xwininfo -name tolvi | awk '/Window id:/ { print $4 }')
  [ -n "$id" ] || fail "$1: no window named tolvi"
  xwininfo -id "$id" | awk '/Override Redirect State:/ { print $4 }' >"$work/$1.override"
  xprop -id "$id" _NET_WM_STATE >"$work/$1.state"
  grep -q _NET_WM_STATE_FULLSCREEN "$work/$1.state" || fail "$1: no full-screen state: $(cat "$work/$1.state")"
  grep -q _NET_WM_STATE_ABOVE "$work/$1.state" || fail "$1: not asked to be kept above: $(cat "$work/$1.state")"
  [ "$(xwininfo -id "$id" | awk '/-geometry/ { print $2 }')" = "2560x1024+0+0" ] || fail "$1: the window does not cover the root"
  timeout 5 "$xtool" grab >"$work/$1.grab" || true
  grep -q '^not grabbed$' "$work/$1.grab" || fail "$1: the saver does not hold the grab"
}
rm -f "$work/tolvi.ini"
start_saver x11 /s
wait_drawing
window_kind x11
[ "$(cat "$work/x11.override")" = yes ] || fail "X11: the full-screen window is not override-redirect"
end_with_escape "X11"
echo "X11: an override-redirect window in the full-screen state, grabs held"

# A Wayland session without a portal (no session bus) nor wallpaper: black
# desktop, and a managed window the window manager makes full screen.
printf '[Desktop]\n' >"$work/win.ini"
(cd "$work" && WAYLAND_DISPLAY=wayland-test DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" TOLVI_WININI="$work/win.ini" \
   exec timeout 60 "$prog" /s 2>"$work/wayland.err") &
spid=$!
wait_shown
sleep 1
window_kind wayland
[ "$(cat "$work/wayland.override")" = no ] || fail "Wayland: the full-screen window is override-redirect"
grep -q 'desktop picture is black' "$work/wayland.err" || fail "Wayland: no line saying the desktop is black"
end_with_escape "Wayland"
echo "Wayland session: a managed window in the full-screen state, kept above, grabs held"
