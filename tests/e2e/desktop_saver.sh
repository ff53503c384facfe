#!/usr/bin/env bash
# The saver on a real X screen (Xvfb): the treated desktop over the whole
# screen, pixel for pixel what the headless back end gives for the same
# settings; ended by the mouse, by Escape, by Alt+F4.
source "$(dirname "$0")/desktop_common.bash"
start_x 800x600x24
make_desktop 800x600

# The headless picture of the same settings, over the same desktop.
headless_picture() {
  (cd "$work" && TOLVI_BACKEND=headless TOLVI_SCREEN=800x600x32 TOLVI_DESKTOP="$work/desk.png" \
     TOLVI_MAX_FRAMES=150 TOLVI_SNAPSHOT="$work/$1" timeout 60 ./tolvi05.scr /s 2>"$work/$1.err") ||
    fail "the headless run for $1 failed"
}

# SHADE, SEPIA: the desktop's size in 32 bits, no snow, no frame.
ini_for() {
  printf '[tolvi]\nFORCESIZE=0\nFORCECOLORBIT=0\nSNOWNUM=0\nSHADE=%s\n[Snow]\nSEPIA=%s\nFRAME=0\n' "$1" "$2" \
    >"$work/tolvi.ini"
}

for case in "1 1" "1 0" "0 1"; do
  set -- $case
  name="shade$1-sepia$2"
  ini_for "$1" "$2"
  headless_picture "$name-headless.png"
  start_saver "$name" /s
  wait_shown
  matched=0
  shows "$work/$name-headless.png" "$work/$name-screen.png" && matched=1
  if [ "$name" = shade1-sepia1 ] && [ "$matched" -eq 1 ]; then
    # Another window over the saver, gone again: the saver draws what it uncovered.
    "$xtool" window 300x200 visitor >"$work/visitor.id" &
    visitor=$!
    for _ in $(seq 100); do [ -s "$work/visitor.id" ] && break; sleep 0.05; done
    sleep 0.5
    import -window root "$work/visited.png"
    [ "$(differing "$work/$name-headless.png" "$work/visited.png")" -gt 50000 ] || fail "$name: the window over the saver is not seen"
    kill "$visitor"; wait "$visitor" 2>/dev/null || true
    shows "$work/$name-headless.png" "$work/$name-uncovered.png" ||
      fail "$name: $(differing "$work/$name-headless.png" "$work/$name-uncovered.png") pixels differ after a window over the saver went"
  fi
  xdotool key Escape
  wait_saver 8
  [ "$rc" -eq 0 ] || fail "$name: exit code $rc after Escape"
  n=$(differing "$work/$name-headless.png" "$work/$name-screen.png")
  [ "$matched" -eq 1 ] || fail "$name: $n pixels differ from the headless picture"
  [ "$(differing "$work/desk.png" "$work/$name-screen.png")" != "0" ] || fail "$name: the desktop is shown untreated"
  [ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/$name-screen.png" "$DESKTOP_TEST_SHOTS/"
  echo "$name: the screen shows the headless picture exactly"
done

# The defaults (640 x 480 in 16 bits, scaled); three mouse moves end it quickly.
rm -f "$work/tolvi.ini"
start_saver mouse /s
wait_drawing
xdotool mousemove 100 100; sleep 0.1; xdotool mousemove 200 150; sleep 0.1; xdotool mousemove 300 200
wait_saver 8
[ "$rc" -eq 0 ] || fail "three mouse moves: exit code $rc (124: it did not end)"
[ "$(xwininfo -root -children | grep -c '"tolvi"')" -eq 0 ] || fail "a window of the saver is left on the screen"

# No mouse check: moves leave it running; Escape ends it even without the key check.
printf '[tolvi]\nCHECKMOUSE=0\nCHECKKEYBOARD=0\n' >"$work/tolvi.ini"
start_saver nomouse /s
wait_drawing
for x in 100 200 300 400 500; do xdotool mousemove $x 100; sleep 0.1; done
sleep 0.5
kill -0 "$spid" 2>/dev/null || fail "CHECKMOUSE=0: mouse moves ended the saver"
xdotool key q
sleep 0.5
kill -0 "$spid" 2>/dev/null || fail "CHECKKEYBOARD=0: a letter ended the saver"
xdotool key Escape
wait_saver 8
[ "$rc" -eq 0 ] || fail "CHECKKEYBOARD=0: Escape did not end the saver (exit code $rc)"

# Alt+F4 closes it, key check or not.
start_saver altf4 /s
wait_drawing
xdotool key alt+F4
wait_saver 8
[ "$rc" -eq 0 ] || fail "Alt+F4 did not end the saver (exit code $rc)"
echo "desktop saver runs ended cleanly"
