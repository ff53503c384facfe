#!/usr/bin/env python3
"""Draws the saver's built-in pictures into resources/bitmaps/.

Every picture is an 8-bit BMP with a 256-entry palette. Index 0 is black,
which the keyed and additive draws treat as transparent. Run from anywhere:
    python3 tools/make_pictures.py
"""
import math
import os
import random
import struct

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


def frame_picture(size=240):
    """Black in the middle, frost growing toward the edges and thickest in the corners."""
    rnd = random.Random(5)
    border = size * 0.22
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            ex = min(x, size - 1 - x) / border
            ey = min(y, size - 1 - y) / border
            edge = max(0.0, 1.0 - min(ex, ey))
            corner = max(0.0, 1.0 - math.hypot(min(ex, 1.0) - 0.0, min(ey, 1.0)) / 1.2)
            v = edge ** 2.2 * 0.75 + corner ** 1.5 * 0.35
            if v > 0.02:
                v *= 0.8 + 0.4 * rnd.random()  # grain of the frost
            row.append(level(min(1.0, v)))
        rows.append(row)
    # A few crystals reaching in from the edges.
    for _ in range(70):
        side = rnd.randrange(4)
        t = rnd.uniform(0, size - 1)
        length = rnd.uniform(size * 0.05, size * 0.16)
        angle = rnd.uniform(-0.6, 0.6)
        x0, y0, dx, dy = {0: (t, 0, 0, 1), 1: (t, size - 1, 0, -1), 2: (0, t, 1, 0), 3: (size - 1, t, -1, 0)}[side]
        ca, sa = math.cos(angle), math.sin(angle)
        dx, dy = dx * ca - dy * sa, dx * sa + dy * ca
        for step in range(int(length)):
            fade = 1.0 - step / length
            cx, cy = x0 + dx * step, y0 + dy * step
            points = [(cx, cy)]
            # Feathery side needles every few pixels, shorter toward the tip.
            if step % 4 == 2:
                for turn in (1.0, -1.0):
                    bx, by = dx * 0.5 - dy * 0.866 * turn, dy * 0.5 + dx * 0.866 * turn
                    points += [(cx + bx * k, cy + by * k) for k in range(1, int(6 * fade) + 1)]
            for qx, qy in points:
                px, py = int(qx), int(qy)
                if 0 <= px < size and 0 <= py < size:
                    rows[py][px] = max(rows[py][px], level(0.4 * fade + 0.12))
    return rows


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
        "FRAME": (240, 240, FROST, frame_picture()),
        "MAIN": (32, 32, ICON, icon()),
    }
    for name, (w, h, palette, pixels) in pictures.items():
        assert len(pixels) == h and all(len(r) == w for r in pixels), name
        write_bmp(os.path.join(OUT, name + ".bmp"), w, h, palette, pixels)


if __name__ == "__main__":
    main()
