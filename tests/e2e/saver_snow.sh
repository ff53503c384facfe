#!/usr/bin/env bash
# A whole saver run, headless, as a user runs it: the program alone in a
# folder, a grey desktop with lighter windows, snow until the third mouse
# move. The picture last shown must be the darkened, tinted desktop with
# snow on it. A second run with a settings file: 32 bits, no sepia, no frame,
# ended by a key.
set -euo pipefail

program=${1:?usage: saver_snow.sh PROGRAM}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/tolvi05.scr"

python3 - "$work/desktop.bmp" <<'EOF'
# A neutral desktop: a grey gradient with two light grey "windows".
import struct, sys
w, h = 800, 600
rows = []
for y in range(h):
    row = bytearray()
    for x in range(w):
        v = 90 + (x * 60) // w + (y * 40) // h
        if 100 <= x < 420 and 80 <= y < 360 or 380 <= x < 740 and 260 <= y < 540:
            v = 215
        row += bytes((v, v, v))
    row += b"\0" * ((4 - len(row) % 4) % 4)
    rows.append(bytes(row))
data = b"".join(reversed(rows))
header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + info + data)
EOF

# Checks a snapshot: its size, that its centre (where the frame does not
# reach) is darker than the desktop and tinted as asked, and that snow lies
# on it. Usage: check.py PNG WIDTH HEIGHT sepia|grey
cat > "$work/check.py" <<EOF
import sys
sys.path.insert(0, "$(cd "$(dirname "$0")" && pwd)")
from snapshots import read_png

path, want_w, want_h, tint = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
width, height, px = read_png(path)
assert (width, height) == (want_w, want_h), f"snapshot is {width}x{height}"

x0, x1, y0, y1 = width // 4, width * 3 // 4, height // 4, height * 3 // 4
background, bright = [], 0
quarters = set()
for y in range(y0, y1):
    for x in range(x0, x1):
        r, g, b = px[y][x]
        # The darkened background never gets bright in every channel; snow does.
        if min(r, g, b) >= 150:
            bright += 1
            quarters.add((x * 2 // width, y * 2 // height))
        else:
            background.append((r, g, b))
n = len(background)
mr, mg, mb = (sum(p[i] for p in background) / n for i in range(3))
mean = (mr + mg + mb) / 3
# The desktop's centre averages about 150 grey.
print(f"centre mean {mr:.1f} {mg:.1f} {mb:.1f}, {bright} bright pixels in {len(quarters)} quarters")
assert mean < 110, "the background is not darkened"
if tint == "sepia":
    assert mr > mg + 10 and mg > mb + 10, "the background is not sepia"
else:
    assert abs(mr - mg) < 3 and abs(mg - mb) < 3, "the background is not grey"
assert bright >= 40, "no snow"
assert len(quarters) == 4, "the snow does not spread over the screen"
EOF

run() {
    (cd "$work" && TOLVI_BACKEND=headless TOLVI_SCREEN=800x600x32 TOLVI_DESKTOP="$work/desktop.bmp" \
        TOLVI_INPUT="$work/input.txt" TOLVI_SNAPSHOT="$work/$1" TOLVI_SEED=5 TOLVI_MAX_FRAMES=20000 \
        timeout 100 ./tolvi05.scr /s)
}

# The defaults: 640 x 480 in 16 bits, sepia, the light frost frame. The
# fade-in is over after about 1.5 s; the first two mouse moves never end a run.
printf '2500 mousemove 100 100\n2600 mousemove 110 105\n2700 mousemove 120 110\n' >"$work/input.txt"
run default.png
python3 "$work/check.py" "$work/default.png" 640 480 sepia

# A settings file: the desktop's size in 32 bits, grey tint, no frame, more snow.
cat >"$work/tolvi.ini" <<'EOF'
[tolvi]
FORCESIZE=0
FORCECOLORBIT=0
SNOWNUM=8
[Snow]
SEPIA=0
FRAME=0
EOF
printf '2500 key Space\n' >"$work/input.txt"
run grey.png
python3 "$work/check.py" "$work/grey.png" 800 600 grey
echo "saver runs ended cleanly with snow on the treated desktop"
