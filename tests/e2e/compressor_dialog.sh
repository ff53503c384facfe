#!/usr/bin/env bash
# The compressor dialog of the desktop back end on a real X server (Xvfb),
# driven by keys as a user drives it: OK at once keeps the start, Escape
# cancels, the arrows pick another compressor, the data rate and the quality
# reach the answer only where the compressor has them.
set -euo pipefail
program=${1:?usage: compressor_dialog.sh PROGRAM}
tool="$(dirname "$program")/compressor_dialog_tool"
[ -x "$tool" ] || { echo "FAIL: $tool is not built" >&2; exit 1; }
work=$(mktemp -d)
xvfb=""
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# A display number of its own: Xvfb picks a free one and says which.
Xvfb -displayfd 3 -screen 0 800x600x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

fail() { echo "FAIL: $*" >&2; exit 1; }

# answer EXPECTED KEYS START...: shows the dialog with START, types KEYS
# (xdotool key names, one group per argument of `keys`), checks the answer.
answer() {
  local expected=$1 keys=$2; shift 2
  "$tool" "$@" >"$work/out" 2>"$work/err" &
  local pid=$!
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --class compressor_dialog_tool 2>/dev/null | tail -1) || true
    [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || { kill "$pid"; fail "$*: no dialog"; }
  xdotool windowfocus --sync "$window"
  sleep 0.2
  for k in $keys; do xdotool key --delay 50 "$k"; sleep 0.1; done
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fail "$*, keys $keys: the dialog stayed"; fi
  wait "$pid" || fail "$*: exit code $?"
  local got
  got=$(cat "$work/out")
  [ "$got" = "$expected" ] || fail "$* with keys '$keys': '$got', expected '$expected'"
}

answer "ok DIB  quality=-1 key=0 rate=0" "Return" uncompressed
answer "cancel" "Escape" mjpeg
answer "ok DIV3 quality=-1 key=0 rate=0" "Down Return" mjpeg
answer "ok HFYU quality=-1 key=0 rate=0" "Up Up Up Return" mjpeg
answer "ok MJPG quality=-1 key=0 rate=1000" "alt+d alt+c Return" mjpeg
answer "ok MJPG quality=0 key=0 rate=0" "alt+q Home alt+c Return" mjpeg
# Kept from the start where the compressor has it, dropped where it has not.
answer "ok DIV3 quality=5000 key=12 rate=300" "Return" DIV3 5000 12 300
answer "ok FFV1 quality=-1 key=12 rate=0" "Return" ffv1 5000 12 300
echo "compressor dialog: ok"
