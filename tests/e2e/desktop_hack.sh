#!/usr/bin/env bash
# The saver as an xscreensaver hack on a real X screen: it draws into the
# window it is given at that window's size, nowhere else; input does not end
# it; the window's end or SIGTERM does. A window that is not there is an error.
source "$(dirname "$0")/desktop_common.bash"
start_x 800x600x24
make_desktop 800x600

# target: a 400 x 300 window at (50, 40); its id in $target, its client in $targetpid.
target() {
  # The last window's id must not be read for this one's before the new client
  # has written it (the redirection below happens in the background).
  rm -f "$work/target.id"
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

# --- the desktop under a hack whose window holds no grab of xscreensaver's:
# the wallpaper a wallpaper setter named on the root, treated as the headless
# back end treats the same part of it; without one, or when the user does not
# let hacks show the desktop, what lies under the hack (its window).
export HOME="$work/home"
mkdir -p "$HOME"
printf '[tolvi]\nFORCESIZE=0\nFORCECOLORBIT=0\nSNOWNUM=0\n[Snow]\nFRAME=0\n' >"$work/tolvi.ini"
headless_under() {  # NAME PICTURE: the headless picture of PICTURE at the window's size
  (cd "$work" && TOLVI_BACKEND=headless TOLVI_SCREEN=400x300x32 TOLVI_DESKTOP="$2" TOLVI_MAX_FRAMES=150 \
     TOLVI_SNAPSHOT="$work/$1-headless.png" timeout 60 ./tolvi05.scr /s 2>"$work/$1-headless.err") ||
    fail "the headless run for $1 failed"
}
# hack_shows NAME: a hack into a new target window shows NAME's headless picture.
hack_shows() {
  target
  start_saver "$1" --window-id "$target"
  matched=0
  for _ in $(seq 40); do
    import -window "$target" "$work/$1-hack.png"
    [ "$(differing "$work/$1-headless.png" "$work/$1-hack.png")" = "0" ] && { matched=1; break; }
    sleep 0.5
  done
  kill "$targetpid"; wait "$targetpid" 2>/dev/null || true
  wait_saver 8
  [ "$matched" -eq 1 ] ||
    fail "$1: $(differing "$work/$1-headless.png" "$work/$1-hack.png") pixels differ from the headless picture"
  [ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/$1-hack.png" "$DESKTOP_TEST_SHOTS/"
  echo "$1: the hack's window shows the headless picture"
}
convert -size 400x300 xc:'#336699' -depth 8 "$work/window.png"
headless_under window "$work/window.png"
hack_shows window
convert -size 800x600 -depth 8 gradient:'#d04020'-'#20d0f0' -fill '#f0f0a0' -draw 'circle 250,190 330,190' \
  "$work/wallpaper.png"
"$xtool" wallpaper "$work/wallpaper.png" || fail "the wallpaper cannot be set"
convert "$work/wallpaper.png" -crop 400x300+50+40 +repage "$work/under.png"
headless_under wallpaper "$work/under.png"
hack_shows wallpaper
printf 'grabDesktopImages: False\n' >"$HOME/.xscreensaver"
cp "$work/window-headless.png" "$work/forbidden-headless.png"
hack_shows forbidden
