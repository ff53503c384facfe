#!/usr/bin/env bash
# The desktop back end when things go wrong: an error box over the full
# screen (answered from the keyboard, the run goes on), another client
# holding the grab at the start, and the X server dying mid-run.
source "$(dirname "$0")/desktop_common.bash"
start_x 800x600x24
make_desktop 800x600

# Boxes on the screen: mapped, not only made.
box_count() {
  local n=0 id
  for id in $(xwininfo -root -children | grep 'エラー発生' | awk '{ print $1 }'); do
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && n=$((n + 1))
  done
  echo "$n"
}

# A broken picture beside the program: a box, modal, above the saver;
# mouse moves meanwhile do not end the run; Return answers it.
echo "not a picture" >"$work/tolvi_L.bmp"
start_saver box /s
answered=0 quiet=0
for _ in $(seq 150); do
  if [ "$(box_count)" -gt 0 ]; then
    if [ "$answered" -eq 0 ]; then
      # The box paints itself a moment after it is mapped.
      for _ in $(seq 50); do
        import -window root "$work/box.png"
        [ "$(differing "$work/root.png" "$work/box.png")" -gt 1000 ] && break
        sleep 0.1
      done
      for x in 100 200 300 400; do xdotool mousemove $x 300; sleep 0.05; done
    fi
    xdotool key Return
    answered=$((answered + 1)) quiet=0
    sleep 0.3
    continue
  fi
  # Answered, and no further box for three seconds.
  [ "$answered" -gt 0 ] && quiet=$((quiet + 1)) && [ "$quiet" -ge 30 ] && break
  sleep 0.1
done
[ "$answered" -gt 0 ] || fail "no error box appeared"
kill -0 "$spid" 2>/dev/null || fail "the run ended with the boxes"
[ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/box.png" "$DESKTOP_TEST_SHOTS/box.png"
n=$(differing "$work/root.png" "$work/box.png")
[ "$n" -gt 1000 ] && [ "$n" -lt 100000 ] || fail "the box is not on the screen ($n pixels changed)"
sleep 2
import -window root "$work/after-box.png"
n=$(differing "$work/root.png" "$work/after-box.png")
[ "$n" -gt 200000 ] || fail "after the box the saver does not cover the screen ($n pixels changed)"
xdotool key Escape
wait_saver 8
[ "$rc" -eq 0 ] || fail "the saver did not end on Escape after its boxes (exit code $rc)"
rm "$work/tolvi_L.bmp"
echo "the error box came above the saver and the run went on after it"

# Another client holds the keyboard and the pointer while the saver's window
# appears; it lets go a moment later and the saver, retrying, takes them.
"$xtool" grab >"$work/grab.out" &
grabber=$!
for _ in $(seq 50); do [ -s "$work/grab.out" ] && break; sleep 0.05; done
grep -q '^grabbed$' "$work/grab.out" || fail "the grabbing client got no grab"
start_saver grab /s
wait_shown
sleep 0.3
kill "$grabber"; wait "$grabber" 2>/dev/null || true
wait_drawing
timeout 5 "$xtool" grab >"$work/grab2.out" || true
grep -q '^not grabbed$' "$work/grab2.out" || fail "the saver did not take the grab once it was free"
grep -q 'without a grab' "$work/grab.err" && fail "the saver gave up on the grab"
xdotool key Escape
wait_saver 8
[ "$rc" -eq 0 ] || fail "with the grab held at its start, Escape did not end the saver (exit code $rc)"
echo "a grab held by another client at the start did not stop the saver"

# The server dies mid-run: exit code 1, one line, the settings file untouched.
printf '[tolvi]\nSNOWNUM=7\n' >"$work/tolvi.ini"
before=$(sha256sum <"$work/tolvi.ini")
start_saver lost /s
wait_drawing
kill -9 "$xpid"; wait "$xpid" 2>/dev/null || true
xpid=""
wait_saver 8
[ "$rc" -eq 1 ] || fail "the X server died: exit code $rc, not 1"
grep -q 'connection to the X display was lost' "$work/lost.err" || fail "no line saying the display was lost"
[ "$(sha256sum <"$work/tolvi.ini")" = "$before" ] || fail "the settings file changed"
[ "$(ls "$work" | grep -c '^tolvi.ini.')" -eq 0 ] || fail "a temporary settings file was left"
echo "losing the X server ended the run with exit code 1 and the settings untouched"
