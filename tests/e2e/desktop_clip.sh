#!/usr/bin/env bash
# A window-mode display draws only into the visible part of its window: a
# preview into a host window that reaches past the screen's left and bottom
# edges, with another program's window over one corner of it and a child
# window of its own inside it, changes the host's visible part and no pixel
# of the covering window, of the child or of the desktop around.
source "$(dirname "$0")/desktop_common.bash"
start_x 640x480x24
make_desktop 640x480

# window NAME SIZE: a window of xtool's; its id in $made, its client's pid in $madepid.
window() {
  "$xtool" window "$2" "$1" >"$work/$1.id" &
  madepid=$!
  for _ in $(seq 100); do [ -s "$work/$1.id" ] && break; sleep 0.05; done
  made=$(head -n1 "$work/$1.id")
  [ -n "$made" ] || fail "no window $1"
}

# The host: 152 x 112 at (-40, 400), its visible part (0, 400)-(111, 479).
window host 152x112
host=$made hostpid=$madepid
xdotool windowmove "$host" -40 400
# Its child: 24 x 20 at (100, 10) in the host, (60, 410)-(83, 429) on the screen.
window child 24x20
child=$made childpid=$madepid
xdotool windowreparent "$child" "$host"
xdotool windowmove "$child" 100 10
# Another program's window over the host's right part: (80, 440)-(139, 479).
window cover 60x40
cover=$made coverpid=$madepid
xdotool windowmove "$cover" 80 440
xdotool windowraise "$cover"
sleep 0.3
import -window root PNG24:"$work/before.png"

start_saver preview /p "$host"
sleep 3
kill -0 "$spid" 2>/dev/null || fail "the preview ended by itself"
import -window root PNG24:"$work/preview.png"
[ -n "${DESKTOP_TEST_SHOTS:-}" ] && cp "$work/preview.png" "$DESKTOP_TEST_SHOTS/clip-preview.png"

python3 - "$(dirname "$0")" "$work/before.png" "$work/preview.png" <<'PY' || fail "the preview drew outside its window's visible part"
import sys
sys.path.insert(0, sys.argv[1])
from snapshots import read_png, differing
_, _, before = read_png(sys.argv[2])
_, _, after = read_png(sys.argv[3])
def inside(x, y, left, top, right, bottom):
    return left <= x <= right and top <= y <= bottom
def drawable(x, y):
    return (inside(x, y, 0, 400, 111, 479) and not inside(x, y, 60, 410, 83, 429)
            and not inside(x, y, 80, 440, 139, 479))
changed = differing(before, after)
outside = [p for p in changed if not drawable(*p)]
assert not outside, f"{len(outside)} pixels changed outside, first at {outside[:4]}"
visible = sum(1 for y in range(480) for x in range(640) if drawable(x, y))
inner = [p for p in changed if drawable(*p)]
assert len(inner) > visible // 2, f"only {len(inner)} of the {visible} visible pixels of the host show the preview"
print(f"{len(inner)} of the host's {visible} visible pixels changed, none elsewhere")
PY

kill "$coverpid" "$childpid" 2>/dev/null || true
kill "$hostpid"; wait "$hostpid" 2>/dev/null || true
wait_saver 8
[ "$rc" -eq 0 ] || fail "the preview did not end with its window (exit code $rc)"
echo "the preview drew into the visible part of its host only"
