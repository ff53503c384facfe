#!/usr/bin/env python3
"""Draws the saver's built-in pictures into resources/bitmaps/.

The flakes, the glitter, the frame and the icon are 8-bit BMPs with a
256-entry palette; the overlay's pictures (overlay_pictures.py) are 24-bit.
Black is transparent wherever the keyed and additive draws use them. Run
from anywhere:
    python3 tools/make_pictures.py
"""
import math
import os
import random
import struct

import overlay_pictures

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "bitmaps")


def write_bmp(path, width, height, palette, pixels):
    """pixels[y][x] are palette indices, row 0 at the top."""
    assert len(palette) == 256 and palette[0] == (0, 0, 0)
    row_size = (width + 3) & ~3
    image = bytearray()
    for y in reversed(range(height)):  # bottom-up
        row = bytes(pixels[y])
        image += row + b"\0" * (row_size - width)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(image), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + colours + image)


def ramp(dark, light):
    """256 colours from `dark` to `light`; entry 0 is forced to black."""
    pal = [tuple(round(d + (l - d) * i / 255) for d, l in zip(dark, light)) for i in range(256)]
    pal[0] = (0, 0, 0)
    return pal


# Snow white with a touch of blue, from black.
SNOW = ramp((0, 0, 0), (236, 244, 255))


def level(v):
    return max(0, min(255, int(round(v * 255))))


def soft_flake(size):
    """A round flake: a bright centre fading smoothly to black at the rim."""
    c = (size - 1) / 2.0
    radius = size / 2.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = math.hypot(x - c, y - c) / radius
            v = max(0.0, 1.0 - r) ** 1.3
            row.append(level(v))
        rows.append(row)
    return rows


# Brightness and reach of the sparkle over its eight frames: it grows,
# twinkles twice and fades.
SPARKLE = [(0.35, 0.35), (0.65, 0.6), (1.0, 1.0), (0.7, 0.8), (1.0, 1.0), (0.6, 0.75), (0.35, 0.55), (0.15, 0.35)]


def sparkle(size, strength, reach):
    c = (size - 1) / 2.0
    half = size / 2.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = abs(x - c), abs(y - c)
            core = max(0.0, 1.0 - math.hypot(dx, dy) / (half * 0.45 * reach + 0.3))
            # Four long rays along the axes, four short ones on the diagonals.
            # An even size has its centre between pixels: the rays are two pixels wide.
            thin = max(0.0, min(dx, dy) - (0.5 if size % 2 == 0 else 0.0))
            axis = max(0.0, 1.0 - thin / 0.6) * max(0.0, 1.0 - max(dx, dy) / (half * reach + 0.01))
            diag = max(0.0, 1.0 - abs(dx - dy) / 0.7) * max(0.0, 1.0 - max(dx, dy) / (half * 0.6 * reach + 0.01))
            v = strength * min(1.0, core + 0.8 * axis + 0.45 * diag)
            row.append(level(v))
        rows.append(row)
    return rows


def strip(size):
    frames = [sparkle(size, s, r) for s, r in SPARKLE]
    return [sum((f[y] for f in frames), []) for y in range(size)]


FROST = ramp((0, 0, 0), (200, 225, 255))


FRAME_SIZE = 400


def smooth_noise(size, cell, rnd):
    """Value noise on a grid of `cell` pixels, smoothly interpolated: no edges anywhere."""
    n = size // cell + 3
    grid = [[rnd.random() for _ in range(n)] for _ in range(n)]

    def at(x, y):
        gx, gy = x / cell, y / cell
        ix, iy = int(gx), int(gy)
        fx, fy = gx - ix, gy - iy
        sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        top = grid[iy][ix] + (grid[iy][ix + 1] - grid[iy][ix]) * sx
        bottom = grid[iy + 1][ix] + (grid[iy + 1][ix + 1] - grid[iy + 1][ix]) * sx
        return top + (bottom - top) * sy
    return at


def frame_picture(size=FRAME_SIZE):
    """Soft frost creeping in from the edges, thickest in the corners, black in
    the middle. Large and smooth, so that the nearest-pixel stretch over any
    screen from 640 x 480 to 1920 x 1080 shows no steps; it stays well below
    white, so that added to the background the edges do not burn out."""
    rnd = random.Random(5)
    coarse, fine = smooth_noise(size, 64, rnd), smooth_noise(size, 19, rnd)
    border = size * 0.3
    soft = 0.25  # how round the inner edge of the frost runs through the corners
    field = []
    for y in range(size):
        row = []
        for x in range(size):
            ex = min(x + 0.5, size - 0.5 - x) / border
            ey = min(y + 0.5, size - 0.5 - y) / border
            # A smooth minimum of the two distances, 0 at the edges, a little
            # further out in the corners; the noise makes the rim ragged.
            d = max(0.0, -soft * math.log(math.exp(-ex / soft) + math.exp(-ey / soft)) + soft * math.log(2.0))
            reach = 1.0 + (coarse(x, y) - 0.5) * 0.6 + (fine(x, y) - 0.5) * 0.2
            t = min(1.0, d / reach)
            v = (1.0 - t) ** 2.4 * 0.58
            row.append(v)
        field.append(row)
    # Soft fern-like crystals reaching in from the edges, a few pixels wide;
    # where strokes cross, the brighter one counts, so no knots form.
    glows = [[0.0] * size for _ in range(size)]
    for _ in range(24):
        side = rnd.randrange(4)
        t0 = rnd.uniform(0.05, 0.95) * size
        length = rnd.uniform(0.08, 0.2) * size
        angle = rnd.uniform(-0.5, 0.5)
        x0, y0, dx, dy = {0: (t0, 0, 0, 1), 1: (t0, size, 0, -1), 2: (0, t0, 1, 0), 3: (size, t0, -1, 0)}[side]
        ca, sa = math.cos(angle), math.sin(angle)
        dx, dy = dx * ca - dy * sa, dx * sa + dy * ca
        strokes = [(x0, y0, x0 + dx * length, y0 + dy * length, 1.0)]
        for k in range(1, 5):
            bx, by = x0 + dx * length * k / 5, y0 + dy * length * k / 5
            twig = length * 0.32 * (1 - k / 6)
            for turn in (1, -1):
                tx, ty = dx * 0.5 - dy * 0.866 * turn, dy * 0.5 + dx * 0.866 * turn
                strokes.append((bx, by, bx + tx * twig, by + ty * twig, 0.6))
        for ax, ay, bx, by, weight in strokes:
            width = 1.8
            for py in range(max(0, int(min(ay, by) - 8)), min(size, int(max(ay, by) + 9))):
                for px in range(max(0, int(min(ax, bx) - 8)), min(size, int(max(ax, bx) + 9))):
                    vx, vy, qx, qy = bx - ax, by - ay, px + 0.5 - ax, py + 0.5 - ay
                    along = max(0.0, min(1.0, (qx * vx + qy * vy) / (vx * vx + vy * vy + 1e-9)))
                    dist = math.hypot(qx - vx * along, qy - vy * along)
                    glow = weight * 0.13 * (1.0 - along * 0.8) * math.exp(-(dist / width) ** 2)
                    glows[py][px] = max(glows[py][px], glow)
    # A faint dither of a few levels, so that a 16-bit display, which keeps
    # only every eighth level, shows no contour lines in the gradients.
    def dithered(v):
        if v <= 0.004:
            return 0
        return max(1, min(255, int(v * 255 + (rnd.random() + rnd.random() - 1.0) * 4.0 + 0.5)))
    return [[dithered(min(0.72, v + g)) for v, g in zip(row, grow)] for row, grow in zip(field, glows)]


ICON = ramp((14, 28, 84), (250, 252, 255))
ICON[0] = (0, 0, 0)


def icon(size=32, unit=1.0, samples=4):
    """A six-armed snow flake, white on dark blue. `unit` scales the strokes
    (1 at 32 pixels), so larger icons keep the same shape."""
    c = (size - 1) / 2.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cover = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    px = x + (sx + 0.5) / samples - 0.5 - c
                    py = y + (sy + 0.5) / samples - 0.5 - c
                    cover += flake_cover(px, py, size * 0.44, unit)
            v = cover / samples ** 2
            row.append(max(1, level(v)))  # never 0: the background is blue, not transparent
        rows.append(row)
    return rows


def flake_cover(px, py, arm, unit=1.0):
    r = math.hypot(px, py)
    if r < 2.2 * unit:
        return 1.0
    if r > arm:
        return 0.0
    a = math.atan2(py, px)
    for k in range(6):
        t = a - k * math.pi / 3
        along = r * math.cos(t)
        across = abs(r * math.sin(t))
        if along > 0 and across < 1.0 * unit:
            return 1.0
        # Two pairs of side branches on each arm.
        for at, blen in ((0.45, 0.3), (0.72, 0.2)):
            bx = arm * at
            for side in (1, -1):
                ang = side * math.pi / 3
                vx, vy = math.cos(ang), math.sin(ang)
                qx, qy = along - bx, r * math.sin(t)
                s = qx * vx + qy * vy
                d = abs(-qx * vy + qy * vx)
                if 0 <= s <= arm * blen and d < 0.8 * unit:
                    return 1.0
    return 0.0


def main():
    os.makedirs(OUT, exist_ok=True)
    pictures = {
        "TOLVI_L": (8, 8, SNOW, soft_flake(8)),
        "TOLVI_S": (4, 4, SNOW, soft_flake(4)),
        "TOLVI_ANIM_L": (64, 8, SNOW, strip(8)),
        "TOLVI_ANIM_S": (32, 4, SNOW, strip(4)),
        "FRAME": (FRAME_SIZE, FRAME_SIZE, FROST, frame_picture()),
        "MAIN": (32, 32, ICON, icon()),
    }
    for name, (w, h, palette, pixels) in pictures.items():
        assert len(pixels) == h and all(len(r) == w for r in pixels), name
        write_bmp(os.path.join(OUT, name + ".bmp"), w, h, palette, pixels)
    for name, rows in overlay_pictures.pictures().items():
        overlay_pictures.write_bmp24(os.path.join(OUT, name + ".bmp"), rows)


if __name__ == "__main__":
    main()
