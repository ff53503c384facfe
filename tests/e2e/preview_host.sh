#!/usr/bin/env bash
# Previews as the display control panel starts them: /p with the number of
# its window. The snapshot is what the host window shows, at the host's size.
# - On a 32-bit screen, with the settings file's COLORBIT 16 (the default),
#   the background is softened, tinted and framed exactly as a 32-bit saver
#   run of the same size draws it.
# - With snow, the host shows flakes that move over that background.
# - A 24-bit screen shows the still notice; "appear default TOLVI" (another
#   window of the program, in any case) ends a preview.
set -euo pipefail
program=${1:?usage: preview_host.sh PROGRAM}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/tolvi05.scr"
for name in $(env | sed -n 's/^\(TOLVI_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$name"; done
export TOLVI_BACKEND=headless TOLVI_WININI="$work/win.ini" TOLVI_SEED=3 TOLVI_TRACE="$work/trace.txt"

python3 - "$work/desktop.bmp" <<'PY'
# A colourful desktop with hard edges, so that the softening shows.
import struct, sys
w, h = 200, 150
rows = []
for y in range(h):
    row = bytearray()
    for x in range(w):
        r, g, b = (x * 5) % 256, (y * 7) % 256, 255 if (x // 10 + y // 10) % 2 else 30
        row += bytes((b, g, r))
    row += b"\0" * ((4 - len(row) % 4) % 4)
    rows.append(bytes(row))
data = b"".join(reversed(rows))
header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + info + data)
PY

# run NAME SCREEN ARGS...: one run in the program's folder, with the host
# window 77 of 200 x 150, ended after $FRAMES (40) frames.
run() {
    local name=$1 screen=$2; shift 2
    (cd "$work" && TOLVI_SCREEN=$screen TOLVI_DESKTOP="$work/desktop.bmp" TOLVI_SNAPSHOT="$work/$name.png" \
        TOLVI_HOSTS=77:200x150 TOLVI_MAX_FRAMES=${FRAMES:-40} timeout 60 ./tolvi05.scr "$@") || { echo "FAIL: $name did not end cleanly" >&2; exit 1; }
}
compare() {
    python3 - "$here" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from snapshots import read_png, differing
mode, a, b = sys.argv[2], sys.argv[3], sys.argv[4]
wa, ha, pa = read_png(a)
wb, hb, pb = read_png(b)
assert (wa, ha) == (wb, hb) == (200, 150), f"sizes {wa}x{ha} and {wb}x{hb}, want the host's 200x150"
diff = differing(pa, pb)
if mode == "same":
    assert not diff, f"{len(diff)} pixels differ, first at {diff[:3]}"
else:
    assert len(diff) > 40, f"only {len(diff)} pixels differ"
if mode == "snow":
    # The snow adds light: where the pictures differ, b is the brighter.
    darker = [(x, y) for x, y in diff if sum(pb[y][x]) < sum(pa[y][x])]
    assert not darker, f"{len(darker)} of {len(diff)} differing pixels are darker"
print(f"{mode}: {len(diff)} pixels differ")
PY
}

# The background alone (no snow): a 32-bit saver run of 200 x 150, and a
# preview with the file's default COLORBIT 16.
printf '[tolvi]\r\nSNOWNUM=0\r\nCOLORBIT=32\r\nWIDTH=200\r\nHEIGHT=150\r\n' >"$work/tolvi.ini"
run saver 200x150x32 /s
printf '[tolvi]\r\nSNOWNUM=0\r\n' >"$work/tolvi.ini"
run background 200x150x32 /p 77
compare same "$work/saver.png" "$work/background.png"

# With snow: flakes over that same background, moving from frame to frame.
rm "$work/tolvi.ini"
run snow 200x150x32 /p 77
compare snow "$work/background.png" "$work/snow.png"
FRAMES=41 run later 200x150x32 /p 77
compare moved "$work/snow.png" "$work/later.png"
# The host's size on a larger screen.
run large 1024x768x32 /p 77
python3 -c "import sys; sys.path.insert(0, '$here'); from snapshots import read_png; w, h, _ = read_png('$work/large.png'); assert (w, h) == (200, 150), (w, h)"

# A 24-bit screen: the notice stands still on the desktop picture.
run still 200x150x24 /p 77
FRAMES=60 run still2 200x150x24 /p 77
compare same "$work/still.png" "$work/still2.png"
python3 - "$here" "$work/still.png" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from snapshots import read_png
w, h, px = read_png(sys.argv[2])
white = [(x, y) for y in range(h) for x in range(w) if px[y][x] == (255, 255, 255)]
assert len(white) > 40, "no notice"
xs, ys = [p[0] for p in white], [p[1] for p in white]
assert abs((min(xs) + max(xs)) / 2 - w / 2) <= 3 and abs((min(ys) + max(ys)) / 2 - h / 2) <= 3, "not centred"
print(f"still notice: {len(white)} white pixels")
PY

# Another window of the program, named in another case, ends the preview.
printf '500 appear default TOLVI
' >"$work/input.txt"
FRAMES=100000 TOLVI_INPUT="$work/input.txt" run ended 200x150x32 /p 77
frames=$(sed -n 's/^[0-9]* frames //p' "$work/trace.txt")
[ "$frames" -lt 100 ] || { echo "FAIL: the preview went on for $frames frames" >&2; exit 1; }
echo "previews drew into the host and ended as they should"
