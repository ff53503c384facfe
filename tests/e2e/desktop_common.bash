# Shared by the desktop end-to-end scripts: a private copy of the program, a
# clean environment and an Xvfb of the script's own (a free display number
# the server picks itself), stopped at the end. Skips (exit 0 with a note)
# when Xvfb or the tools are missing.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM" >&2; exit 2; }
xtool=${TOLVI_XTOOL:-$(dirname "$1")/xtool}
[ -x "$xtool" ] || { echo "SKIP: no xtool beside the program"; exit 0; }
for tool in Xvfb xdotool import compare convert xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
work=$(mktemp -d)
xpid=""
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$1" "$work/tolvi05.scr"
# Its codec module goes with it, as it lies beside it in the build folder.
if [ -f "$(dirname "$1")/tolvi-codecs.so" ]; then cp "$(dirname "$1")/tolvi-codecs.so" "$work/"; fi
prog="$work/tolvi05.scr"
for name in $(env | sed -n 's/^\(TOLVI_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$name"; done

fail() { echo "FAIL: $*" >&2; for f in "$work"/*.err; do [ -s "$f" ] && sed "s|^|  $(basename "$f"): |" "$f" >&2; done; exit 1; }

# start_x WIDTHxHEIGHTxDEPTH: an Xvfb that keeps the root picture when its
# last client leaves (-noreset); DISPLAY is set to it.
start_x() {
  exec 5>"$work/display"
  Xvfb -displayfd 5 -screen 0 "$1" -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xpid=$!
  exec 5>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
  for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && return 0; sleep 0.05; done
  fail "Xvfb does not answer"
}

stop_x() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null || true
  xpid=""
}

# The test desktop: a gradient with two light "windows", set as the root's picture.
make_desktop() {
  convert -size "$1" -depth 8 gradient:'#608040'-'#c0a0e0' -fill '#d0d0d0' \
    -draw 'rectangle 100,80 420,360' -draw 'rectangle 380,260 740,540' "$work/desk.png"
  "$xtool" root "$work/desk.png" || fail "the root picture cannot be set"
  import -window root "$work/root.png"
  [ "$(differing "$work/desk.png" "$work/root.png")" = "0" ] || fail "the root window does not show the test desktop"
}

# start_saver NAME ARGS...: starts the program on the display in the
# background; its pid in $spid, its standard error in $work/NAME.err.
start_saver() {
  local name=$1; shift
  (cd "$work" && exec timeout 60 "$prog" "$@" 2>"$work/$name.err") &
  spid=$!
}

# Waits (20 s at most) until the saver's window is on the screen.
wait_shown() {
  for _ in $(seq 400); do
    xwininfo -name tolvi 2>/dev/null | grep -q IsViewable && return 0
    kill -0 "$spid" 2>/dev/null || fail "the saver ended before its window was shown"
    sleep 0.05
  done
  fail "the saver's window did not appear"
}

# Waits (20 s at most) until the saver has its window and draws into it:
# the screen no longer shows the desktop as it was.
wait_drawing() {
  wait_shown
  for _ in $(seq 100); do
    import -window root "$work/now.png"
    [ "$(differing "$work/root.png" "$work/now.png")" -gt 1000 ] && return 0
    sleep 0.2
  done
  fail "the saver does not draw"
}

# shows PICTURE SHOT [COMPARE]: waits (20 s at most) until the screen shows
# PICTURE exactly (the fade-in takes its time on a busy machine), as COMPARE
# counts differing pixels (default: differing); the last screenshot is left
# in SHOT. Answers 1 when it never does.
shows() {
  local compare=${3:-differing}
  for _ in $(seq 40); do
    import -window root "$2"
    [ "$("$compare" "$1" "$2")" = "0" ] && return 0
    sleep 0.5
  done
  return 1
}

# saver_shows NAME PICTURE SHOT WHAT [COMPARE]: a saver run (/s, its standard
# error in NAME.err) whose screen comes to show PICTURE (as shows has it,
# the last screenshot left in SHOT); then Escape ends it with exit code 0.
# WHAT names the picture when it fails. Variables given before the call
# reach the program.
saver_shows() {
  local name=$1 picture=$2 shot=$3 what=$4 compare=${5:-differing} matched=0
  start_saver "$name" /s
  wait_shown
  shows "$picture" "$shot" "$compare" && matched=1
  xdotool key Escape
  wait_saver 8
  [ "$rc" -eq 0 ] || fail "$name: exit code $rc after Escape"
  [ "$matched" -eq 1 ] || fail "$name: $("$compare" "$picture" "$shot") pixels differ from $what"
}

# wait_saver SECONDS: waits that long at most for the program; its exit code
# in $rc (124 when it did not end, and it is then stopped).
wait_saver() {
  local limit=$1
  local steps=$(( limit * 20 ))
  for _ in $(seq "$steps"); do kill -0 "$spid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$spid" 2>/dev/null; then
    kill "$spid" 2>/dev/null || true
    wait "$spid" 2>/dev/null || true
    rc=124
    return
  fi
  set +e
  wait "$spid"
  rc=$?
  set -e
}

# Number of pixels that differ between two pictures.
differing() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{ printf "%d\n", $1 }' || true; }
