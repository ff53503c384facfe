#!/usr/bin/env bash
# The mascot as a user meets it: with CHECKMOUSE 0 the mouse does not end the
# saver; the pointer is confined where the overlay fits and placed above the
# centre, and moving it brings the mascot with its balloon to the pointer.
# With CHECKKEYBOARD 0 as well, keys bring it too and only Escape ends the run.
set -euo pipefail
program=${1:?usage: mascot.sh PROGRAM}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/tolvi05.scr"
for name in $(env | sed -n 's/^\(TOLVI_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$name"; done
export TOLVI_BACKEND=headless TOLVI_WININI="$work/win.ini" TOLVI_SEED=8 TOLVI_TRACE="$work/trace.txt"
fail() { echo "FAIL: $*" >&2; sed 's/^/  trace: /' "$work/trace.txt" >&2; exit 1; }

printf '[tolvi]\r\nCHECKMOUSE=0\r\nCOLORBIT=32\r\n' >"$work/tolvi.ini"
# The pointer moves right and down until the run's last frame, ending at (400, 300).
python3 -c "
for t in range(2000, 3600, 40):
    print(t, 'mousemove', 300 + (t - 2000) // 16, 200 + (t - 2000) // 16)
" >"$work/input.txt"
(cd "$work" && TOLVI_INPUT="$work/input.txt" TOLVI_SNAPSHOT="$work/shot.png" TOLVI_MAX_FRAMES=100 \
    timeout 60 ./tolvi05.scr /s) || fail "the run did not end cleanly"
grep -q "cursor clip 0 0 608 416$" "$work/trace.txt" || fail "the pointer is not confined"
grep -q "cursor pos 304 208$" "$work/trace.txt" || fail "the pointer is not placed above the centre"
grep -q "frames 100$" "$work/trace.txt" || fail "the mouse ended the run"
python3 - "$here" "$work/shot.png" "$work/trace.txt" "$here/../../resources/bitmaps/TOLVI_L01_ICO.bmp" <<'PY'
import re, struct, sys
sys.path.insert(0, sys.argv[1])
from snapshots import read_png
w, h, px = read_png(sys.argv[2])
# Where the pointer was when the last frame was drawn.
ms = int(re.findall(r"^(\d+) frames", open(sys.argv[3]).read(), re.M)[-1])
t = max(t for t in range(2000, 3600, 40) if t <= ms)
x, y = 300 + (t - 2000) // 16, 200 + (t - 2000) // 16
bmp = open(sys.argv[4], "rb").read()
mw, mh = struct.unpack("<ii", bmp[18:26])
def mascot(i, j):
    o = 54 + (mh - 1 - j) * mw * 3 + i * 3
    return tuple(bmp[o:o + 3][::-1])
# Pixels of the mascot, below the balloon, shown as they are (a keyed frame),
# or at least close by (the first or last, translucent, frame).
points = [(i, j) for j in range(8, 26, 3) for i in range(8, 24, 3) if sum(mascot(i, j)) > 600]
same = sum(px[y + 32 + j][x + i] == mascot(i, j) for i, j in points)
print(f"mascot at ({x}, {y}): {same} of {len(points)} pixels")
assert same >= len(points) * 3 // 4, "no mascot at the pointer"
PY

# Keys: any key but Escape brings the mascot, Escape ends the saver.
printf '[tolvi]\r\nCHECKKEYBOARD=0\r\n' >"$work/tolvi.ini"
printf '1500 key A\n1600 key Space\n2000 key Escape\n' >"$work/input.txt"
(cd "$work" && TOLVI_INPUT="$work/input.txt" TOLVI_MAX_FRAMES=100000 timeout 60 ./tolvi05.scr /s) ||
    fail "the run did not end cleanly"
grep -q "cursor pos 304 208$" "$work/trace.txt" || fail "the pointer is not placed above the centre"
end=$(sed -n 's/^\([0-9]*\) exit 0$/\1/p' "$work/trace.txt")
[ -n "$end" ] && [ "$end" -ge 2000 ] && [ "$end" -lt 2200 ] || fail "Escape did not end the run (exit at ${end:-never})"
echo "the mascot answered the mouse and the keys"
