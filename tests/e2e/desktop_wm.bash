# The saver under a real window manager (sourced by desktop_wm_*.sh with
# $wm set): Xvfb split into two RandR monitors side by side, the window
# manager started on it, and a normal window of another program mapped,
# framed and focused on the right monitor.
# Plain X11: the override-redirect window covers both monitors above that
# window, the headless picture scaled on each; Escape ends it; the screen and
# the focus are then as they were. An error box comes above it.
# Wayland session: the managed window covers both monitors without a frame,
# above the other window, the scene spanning both; wherever the window
# manager then puts it (moved, or given one monitor only), each monitor
# still shows its own part where the window covers it and nothing is drawn
# elsewhere; a monitor added mid-run is covered too; keys and mouse moves
# reach it; the run ends cleanly.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_common.bash"
for tool in "$wm" xrandr xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
wmpid="" opid=""
stop_clients() {
  for pid in $opid $wmpid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  opid="" wmpid=""
}
trap 'stop_clients; cleanup' EXIT

start_x 2560x1024x24
if ! xrandr --setmonitor left 1280/340x1024/270+0+0 screen >/dev/null 2>&1 ||
   ! xrandr --setmonitor right 1280/340x1024/270+1280+0 none >/dev/null 2>&1; then
  echo "SKIP: this X server cannot split its screen into RandR monitors"
  exit 0
fi
make_desktop 2560x1024

# The window manager, away from the machine's own settings and session.
mkdir -p "$work/home"
(cd "$work" && exec env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
   XDG_DATA_HOME="$work/home/.local/share" GSETTINGS_BACKEND=memory DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
   "$wm" --replace >"$work/wm.log" 2>&1) &
wmpid=$!
manager=$("$xtool" wm 10) || fail "$wm did not take the screen within 10 s: $(tail -n3 "$work/wm.log")"
echo "window manager: $manager"
supported=$(xprop -root _NET_SUPPORTED)

# The other program's window, framed by the manager, moved onto the right
# monitor and focused.
"$xtool" window 400x300 other >"$work/other.id" &
opid=$!
for _ in $(seq 100); do [ -s "$work/other.id" ] && break; sleep 0.05; done
other=$(printf '0x%x' "$(cat "$work/other.id")")
active() { xprop -root _NET_ACTIVE_WINDOW | awk '{ print $NF }'; }
for _ in $(seq 100); do
  xwininfo -id "$other" | grep -q IsViewable && [ "$(xwininfo -id "$other" -tree | awk '/Parent window id:/ { print $4 }')" != "$(xwininfo -root | awk '/Window id:/ { print $4 }')" ] && break
  sleep 0.05
done
xdotool windowmove "$other" 1700 500 windowactivate "$other" 2>/dev/null || true
for _ in $(seq 100); do
  [ "$(xwininfo -id "$other" | awk '/Absolute upper-left X:/ { print $4 }')" -ge 1600 ] && [ "$(active)" = "$other" ] && break
  sleep 0.05
done
[ "$(active)" = "$other" ] || fail "$wm did not focus the other window (active: $(active))"
[ "$(xwininfo -id "$other" | awk '/Absolute upper-left X:/ { print $4 }')" -ge 1280 ] || fail "$wm did not move the other window onto the right monitor"
# The screen once the manager has drawn the frame: two shots alike.
import -window root "$work/before.png"
for _ in $(seq 20); do
  sleep 0.2
  import -window root "$work/again.png"
  [ "$(differing "$work/before.png" "$work/again.png")" = "0" ] && break
  mv "$work/again.png" "$work/before.png"
done
[ "$(differing "$work/root.png" "$work/before.png")" -gt 1000 ] || fail "the other window is not on the screen"

keep() { [ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/$1" "$DESKTOP_TEST_SHOTS/$wm-$1" || true; }
# headless DESKTOP NAME: the headless picture of tolvi.ini over DESKTOP on a
# screen of the root's size, as NAME-small.png.
headless() {
  (cd "$work" && TOLVI_BACKEND=headless TOLVI_SCREEN=2560x1024x32 TOLVI_DESKTOP="$1" TOLVI_MAX_FRAMES=150 \
     TOLVI_SNAPSHOT="$work/$2-small.png" timeout 60 ./tolvi05.scr /s 2>"$work/$2-headless.err") ||
    fail "the headless run for $2 failed"
}
saver_window() { xwininfo -name tolvi | awk '/Window id:/ { print $4 }'; }
# Where a window is on the root: WxH+X+Y.
placed() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { printf "%dx%d+%d+%d\n", w, h, x, y }'
}
# After the run: the other window as it was, focused again.
given_back() {
  shows "$work/before.png" "$work/$1-after.png" ||
    fail "$1: after the run $(differing "$work/before.png" "$work/$1-after.png") pixels differ from the screen before it"
  for _ in $(seq 40); do [ "$(active)" = "$other" ] && break; sleep 0.05; done
  [ "$(active)" = "$other" ] || fail "$1: the focus did not come back to the other window (active: $(active))"
  [ "$(xwininfo -root -children | grep -c '"tolvi"')" -eq 0 ] || fail "$1: a window of the saver is left"
}
printf '[tolvi]\nSNOWNUM=0\n[Snow]\nFRAME=0\n' >"$work/tolvi.ini"

# Plain X11: the root's picture with the other window in it, in the default
# 640x480, doubled between bars on each monitor.
headless "$work/before.png" x11-want
convert "$work/x11-want-small.png" -scale 200% -background black -gravity center -extent 1280x1024 "$work/half.png"
convert "$work/half.png" "$work/half.png" +append "$work/x11-want.png"
start_saver x11 /s
wait_shown
shows "$work/x11-want.png" "$work/x11.png" ||
  fail "X11: $(differing "$work/x11-want.png" "$work/x11.png") pixels differ from the picture on each monitor"
keep x11.png
id=$(saver_window)
[ "$(xwininfo -id "$id" | awk '/Override Redirect State:/ { print $4 }')" = yes ] || fail "X11: the window is not override-redirect"
xdotool key Escape
wait_saver 8
[ "$rc" -eq 0 ] || fail "X11: exit code $rc after Escape (124: it did not end)"
given_back x11
echo "X11 under $wm: the override-redirect window covered both monitors above the other window; Escape ended it; screen and focus given back"

# An error box (a broken picture beside the program) over the X11 saver: on
# the screen, not stacked under the saver by the manager; Return answers it
# (and any after it), the run goes on, Escape ends it.
box_up() {
  local id
  for id in $(xwininfo -root -tree | grep 'エラー発生' | awk '{ print $1 }'); do
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && return 0
  done
  return 1
}
echo "not a picture" >"$work/tolvi_L.bmp"
start_saver box /s
for _ in $(seq 150); do box_up && break; sleep 0.1; done
box_up || fail "box: no error box appeared"
for _ in $(seq 30); do
  import -window root "$work/box.png"
  n=$(differing "$work/before.png" "$work/box.png")
  [ "$n" -gt 1000 ] && break
  sleep 0.1
done
[ "$n" -gt 1000 ] && [ "$n" -lt 100000 ] || fail "box: the box is not on the screen ($n pixels changed)"
keep box.png
for _ in $(seq 30); do box_up || break; xdotool key Return; sleep 0.3; done
box_up && fail "box: Return does not answer the boxes"
kill -0 "$spid" 2>/dev/null || fail "box: the run ended with the boxes"
xdotool key Escape
wait_saver 8
[ "$rc" -eq 0 ] || fail "box: exit code $rc after Escape (124: it did not end)"
rm "$work/tolvi_L.bmp"
given_back box
echo "X11 under $wm: the error box came above the saver, Return answered it, the run went on"

# A Wayland session without a portal: the wallpaper (the test desktop with
# a block on the right monitor too, at the root's size and centred, so
# exactly the desktop picture), with the
# scene at the root's size spanning both monitors: each shows its own half.
printf '[tolvi]\nFORCESIZE=0\nFORCECOLORBIT=0\nSNOWNUM=0\n[Snow]\nFRAME=0\n' >"$work/tolvi.ini"
convert "$work/desk.png" -fill '#e0c040' -draw 'rectangle 1400,200 2000,800' "$work/wall.png"
headless "$work/wall.png" wayland-want
mv "$work/wayland-want-small.png" "$work/wayland-want.png"
[ "$(identify -format %wx%h "$work/wayland-want.png")" = "2560x1024" ] || fail "the FORCESIZE 0 headless picture is not 2560x1024"
printf '[Desktop]\nWallpaper=%s\nTileWallpaper=0\nWallpaperStyle=0\n' "$work/wall.png" >"$work/win.ini"
start_wayland() {  # NAME
  (cd "$work" && WAYLAND_DISPLAY=wayland-test DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" TOLVI_WININI="$work/win.ini" \
     exec timeout 60 "$prog" /s 2>"$work/$1.err") &
  spid=$!
  wait_shown
}
start_wayland wayland
shows "$work/wayland-want.png" "$work/wayland.png" ||
  fail "Wayland: $(differing "$work/wayland-want.png" "$work/wayland.png") pixels differ from the picture on each monitor (window at $(placed "$(saver_window)"))"
keep wayland.png
grep -q 'desktop picture is the wallpaper' "$work/wayland.err" || fail "Wayland: no line saying the desktop is the wallpaper"
id=$(saver_window)
[ "$(xwininfo -id "$id" | awk '/Override Redirect State:/ { print $4 }')" = no ] || fail "Wayland: the window is override-redirect"
[ "$(placed "$id")" = "2560x1024+0+0" ] || fail "Wayland: the window is at $(placed "$id"), not over the root"
extents=$(xprop -id "$id" _NET_FRAME_EXTENTS)
case "$extents" in *"= 0, 0, 0, 0"|*"not found"*) ;; *) fail "Wayland: the window has a frame: $extents" ;; esac
state=$(xprop -id "$id" _NET_WM_STATE)
grep -q _NET_WM_STATE_ABOVE <<<"$state" || fail "Wayland: not kept above: $state"
if grep -q _NET_WM_FULLSCREEN_MONITORS <<<"$supported"; then
  # The manager can span monitors: full screen over both; then asked to give it the right monitor only.
  grep -q _NET_WM_STATE_FULLSCREEN <<<"$state" || fail "Wayland: not in the full-screen state: $state"
  how="full screen over both monitors"
  "$xtool" message "$id" _NET_WM_FULLSCREEN_MONITORS 1 1 1 1 1
else
  # Its full-screen state covers one monitor: a frameless window of the root's size instead; then moved.
  how="a frameless window of the root's size (no full-screen state over several monitors here)"
  xdotool windowmove "$id" 300 200
fi
for _ in $(seq 100); do [ "$(placed "$id")" != "2560x1024+0+0" ] && break; sleep 0.05; done
where=$(placed "$id")
[ "$where" != "2560x1024+0+0" ] || fail "Wayland: $wm did not move the window"
# The pictures stay on their monitors where the window covers them; what was
# on the screen shows outside it.
read -r w h x y < <(tr 'x+' '  ' <<<"$where")
convert "$work/before.png" \( "$work/wayland-want.png" -crop "${w}x${h}+${x}+${y}" +repage \) -geometry "+${x}+${y}" \
  -composite "$work/moved-want.png"
shows "$work/moved-want.png" "$work/moved.png" ||
  fail "Wayland: the window at $where: $(differing "$work/moved-want.png" "$work/moved.png") pixels differ from the monitors' pictures inside it and the screen outside"
keep moved.png
xdotool key q
wait_saver 8
[ "$rc" -eq 0 ] || fail "Wayland: exit code $rc after a key (124: it did not end)"
given_back wayland
echo "Wayland session under $wm: $how, no frame, above the other window; at $where each monitor kept its picture; a key ended it"

# Started on the left monitor alone, the right one added mid-run: the
# manager gives a full-screen window the monitors there were; asked again,
# the window covers both.
xrandr --delmonitor right >/dev/null
start_wayland wayland-mouse
sleep 1
xrandr --setmonitor right 1280/340x1024/270+1280+0 none >/dev/null
shows "$work/wayland-want.png" "$work/wayland-mouse.png" ||
  fail "Wayland: a monitor added mid-run: $(differing "$work/wayland-want.png" "$work/wayland-mouse.png") pixels differ from the picture over both (window at $(placed "$(saver_window)"))"
keep wayland-mouse.png
xdotool mousemove 1500 200; sleep 0.1; xdotool mousemove 300 300; sleep 0.1; xdotool mousemove 2000 600
wait_saver 8
[ "$rc" -eq 0 ] || fail "Wayland: exit code $rc after three mouse moves (124: it did not end)"
# A manager may have moved the other window off the monitor that went away (Openbox does).
xdotool windowmove "$other" 1700 500
given_back wayland-mouse
echo "Wayland session under $wm: a monitor added mid-run was covered; three mouse moves over both monitors ended it; screen and focus given back"
