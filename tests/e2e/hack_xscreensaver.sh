#!/usr/bin/env bash
# The saver as an xscreensaver hack on a real X screen (Xvfb): started into a
# window the way xscreensaver starts a hack, it draws snow there and nowhere
# else; SIGTERM ends it at once and leaves nothing behind. Then xscreensaver's
# own daemon, as an unprivileged user with a home of its own, runs the hack
# over the desktop it grabbed, or over black when the user does not allow that.
source "$(dirname "$0")/desktop_common.bash"
for tool in xscreensaver xscreensaver-command setpriv ipcs; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
chmod 755 "$work"
start_x 800x600x24
make_desktop 800x600

# Bright pixels (snow) in a picture.
snow_in() { convert "$1" -colorspace gray -threshold 75% -format '%[fx:round(mean*w*h)]' info:; }
# Shared memory segments a process made that are still there.
segments_of() { ipcs -m -p | awk -v pid="$1" '$3 == pid' | wc -l; }

# --- a hack without its window ends at once, saying why ----------------------
set +e
(cd "$work" && timeout 20 ./tolvi05.scr --window-id 0x7ffffff 2>"$work/nowindow.err")
rc=$?
(cd "$work" && env -u DISPLAY timeout 20 ./tolvi05.scr --root 2>"$work/nodisplay.err")
rc2=$?
set -e
[ "$rc" -eq 1 ] && grep -q "0x7ffffff" "$work/nowindow.err" || fail "a missing window: exit $rc"
[ "$rc2" -eq 1 ] && grep -q "X display" "$work/nodisplay.err" || fail "no display: exit $rc2"

# --- into a window of the test's own, as xscreensaver starts a hack ---------
"$xtool" window 400x300 target >"$work/window.id" &
xtool_pid=$!
for _ in $(seq 100); do [ -s "$work/window.id" ] && break; sleep 0.05; done
window=$(head -n1 "$work/window.id")
[ -n "$window" ] || fail "the test window was not made"
import -window "$window" "$work/before.png"
[ "$(snow_in "$work/before.png")" -eq 0 ] || fail "the empty test window has bright pixels"

(cd "$work" && XSCREENSAVER_WINDOW=$(printf '0x%x' "$window") TOLVI_BACKEND=desktop \
   exec timeout 60 ./tolvi05.scr --root --snow 10 2>"$work/hack.err") &
spid=$!
sleep 3
kill -0 "$spid" 2>/dev/null || fail "the hack ended by itself"
hack_pid=$(pgrep -P "$spid" -f tolvi05.scr || true)
[ -n "$hack_pid" ] || fail "the hack's process is not there"
[ "$(segments_of "$hack_pid")" -gt 0 ] || fail "the hack presents without shared memory on a local server"
import -window "$window" "$work/hack.png"
import -window root "$work/root-during.png"
flakes=$(snow_in "$work/hack.png")
[ "$flakes" -gt 500 ] || fail "no snow in the hack's window ($flakes bright pixels)"
# Outside the window the screen is the desktop, untouched: no window of the
# program's own covers it.
convert "$work/root-during.png" -fill black -draw "rectangle 50,40 449,339" "$work/outside-during.png"
convert "$work/desk.png" -fill black -draw "rectangle 50,40 449,339" "$work/outside-desk.png"
[ "$(differing "$work/outside-desk.png" "$work/outside-during.png")" = "0" ] || fail "the hack drew outside its window"
# No grabs: another client can take the keyboard and the pointer.
timeout 5 "$xtool" grab >"$work/grab.txt" &
grab_pid=$!
for _ in $(seq 100); do [ -s "$work/grab.txt" ] && break; sleep 0.05; done
kill "$grab_pid" 2>/dev/null; wait "$grab_pid" 2>/dev/null || true
[ "$(cat "$work/grab.txt")" = "grabbed" ] || fail "the hack holds a grab"
# No exit on input: xscreensaver decides that.
xdotool mousemove 200 200 mousemove 300 250 click 1 key a
sleep 0.5
kill -0 "$spid" 2>/dev/null || fail "input ended the hack"

start=$(date +%s%N)
kill -TERM "$hack_pid"
for _ in $(seq 1000); do kill -0 "$hack_pid" 2>/dev/null || break; sleep 0.005; done
ended_ms=$(( ($(date +%s%N) - start) / 1000000 ))
wait_saver 5
[ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM"
echo "SIGTERM ended the hack after $ended_ms ms"
[ "$ended_ms" -lt 1000 ] || fail "SIGTERM took $ended_ms ms"
kill -0 "$xtool_pid" 2>/dev/null || fail "the hack destroyed the window it was given"
[ "$(segments_of "$hack_pid")" -eq 0 ] || fail "shared memory was left behind"
[ -z "$(ls "$work" | grep -v -E '^(tolvi05.scr|tolvi-codecs.so|display|xvfb.log|.*\.(png|err|id|txt))$')" ] ||
  fail "files were left behind: $(ls "$work")"
kill "$xtool_pid"; wait "$xtool_pid" 2>/dev/null || true

# --- xscreensaver's daemon runs it ---------------------------------------------
home="$work/home"
mkdir -p "$home"
cat >"$home/.xscreensaver" <<EOF
timeout: 0:30:00
lock: False
fade: False
unfade: False
splash: False
mode: one
selected: 0
programs: "Tolvi" $work/tolvi05.scr --root --snow 10 \n
EOF
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
[ "$(id -u)" -eq 0 ] || nobody=()
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$home"
daemon() { env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" TOLVI_BACKEND=desktop "${nobody[@]}" "$@"; }
daemon xscreensaver -no-splash -verbose >"$work/daemon.err" 2>&1 &
daemon_pid=$!
trap 'kill "$daemon_pid" 2>/dev/null; cleanup' EXIT
for _ in $(seq 100); do daemon xscreensaver-command -version >/dev/null 2>&1 && break; sleep 0.1; done
# Running, not a zombie nobody reaped (xscreensaver's child ends first here).
alive() { local state; state=$(ps -o stat= -p "$1" 2>/dev/null || true); [ -n "$state" ] && [ "${state#Z}" = "$state" ]; }
# blank NAME: xscreensaver blanks and runs the hack; the screen after 3 s in
# $work/NAME.png, the hack's pid in $hack.
blank() {
  daemon xscreensaver-command -activate >/dev/null 2>&1 || fail "xscreensaver-command -activate failed"
  hack=""
  for _ in $(seq 100); do hack=$(pgrep -f "^$work/tolvi05.scr --root" || true); [ -n "$hack" ] && alive "$hack" && break; sleep 0.1; done
  [ -n "$hack" ] || fail "xscreensaver did not start the hack"
  sleep 3
  import -window root "$work/$1.png"
}
unblank() {
  daemon xscreensaver-command -deactivate >/dev/null 2>&1 || true
  for _ in $(seq 50); do alive "$hack" || break; sleep 0.1; done
  alive "$hack" && fail "the hack outlived xscreensaver's deactivation"
  return 0
}
brightness() { convert "$1" -colorspace gray -format '%[fx:round(mean*100)]' info:; }

# The hack's background is the desktop xscreensaver grabbed before blanking...
blank daemon-screen
flakes=$(snow_in "$work/daemon-screen.png")
[ "$flakes" -gt 1000 ] || fail "no snow on the screen under xscreensaver ($flakes bright pixels)"
[ "$(brightness "$work/daemon-screen.png")" -gt 30 ] || fail "the grabbed desktop is not under the snow"
unblank
# ... unless the user does not let hacks have it.
"${nobody[@]}" sed -i 's/^lock: False/lock: False\ngrabDesktopImages: False/' "$home/.xscreensaver"
blank daemon-nograb
[ "$(snow_in "$work/daemon-nograb.png")" -gt 1000 ] || fail "no snow without the grabbed desktop"
[ "$(brightness "$work/daemon-nograb.png")" -lt 25 ] || fail "the desktop is shown though grabDesktopImages is off"
unblank
[ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/hack.png" "$work/daemon-screen.png" "$work/daemon-nograb.png" "$DESKTOP_TEST_SHOTS/"
echo ok
