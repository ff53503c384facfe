#!/usr/bin/env python3
"""Draws the program's icon (the MAIN picture: a snow flake on dark blue) as
PNGs in the sizes of the desktop's icon theme, into resources/icons/:
    resources/icons/hicolor/<N>x<N>/apps/tolvi.png
Run from anywhere: python3 tools/make_icons.py
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_pictures  # noqa: E402  (the flake and the palette of MAIN)

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons", "hicolor")
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def write_png(path, width, height, rgb_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(row) for row in rgb_rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    for size in SIZES:
        samples = 4 if size <= 64 else 2  # large sizes have enough pixels of their own
        indices = make_pictures.icon(size, unit=size / 32.0, samples=samples)
        rows = [[channel for i in row for channel in make_pictures.ICON[i]] for row in indices]
        folder = os.path.join(OUT, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "tolvi.png"), size, size, rows)


if __name__ == "__main__":
    main()
