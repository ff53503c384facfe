#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into fuzz/corpus/<target>/.

Every seed is made here from nothing: small pictures of our own in each
format and depth the loaders take (JPEG through ImageMagick's encoder),
settings files, command lines and input scripts; and the inputs a target
once failed on (tests/fixtures/fuzz/). Run from anywhere:
    python3 tools/make_fuzz_seeds.py
"""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")
# Inputs the targets once failed on (the tests load them too) seed them as well.
FOUND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "fuzz")


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


# A 6 x 5 picture: a diagonal ramp, so every row and column differs.
W, H = 6, 5
PIXELS = [[((x * 40) & 255, (y * 50) & 255, ((x + y) * 25) & 255) for x in range(W)] for y in range(H)]


def bmp(bpp, info_size=40, top_down=False, compression=0, masks=None, rows=None, palette=None, w=W, h=H):
    """rows: the pixel bytes, bottom row first unless top_down."""
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in (palette or []))
    if info_size == 12:
        colours = b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in (palette or []))
    extra = b"".join(struct.pack("<I", m) for m in masks) if masks and info_size == 40 else b""
    image = b"".join(rows)
    offset = 14 + info_size + len(extra) + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    if info_size == 12:
        info = struct.pack("<IHHHH", 12, w, h, 1, bpp)
    else:
        info = struct.pack("<IiiHHIIiiII", 40, w, -h if top_down else h, 1, bpp, compression, len(image), 2835, 2835,
                           len(palette or []), 0)
        if info_size > 40:  # a version 4/5 header carries the masks itself
            info = info[:40] + b"".join(struct.pack("<I", m) for m in (masks or [0, 0, 0])) + \
                b"\0" * (info_size - 52)
    return header + info + extra + colours + image


def pad(row):
    return row + b"\0" * (-len(row) % 4)


def rows_of(pack, top_down=False):
    order = range(H) if top_down else reversed(range(H))
    return [pad(b"".join(pack(PIXELS[y][x]) for x in range(W))) for y in order]


GREYS = [(i * 255 // 15,) * 3 for i in range(16)]


def index_rows(bits):
    out = []
    for y in reversed(range(H)):
        idx = [(PIXELS[y][x][0] >> (8 - bits)) & ((1 << bits) - 1) for x in range(W)]
        acc, n, row = 0, 0, bytearray()
        for v in idx:
            acc = (acc << bits) | v
            n += bits
            if n == 8:
                row.append(acc)
                acc, n = 0, 0
        if n:
            row.append(acc << (8 - n))
        out.append(pad(bytes(row)))
    return out


def rle8():
    data = bytearray()
    for y in reversed(range(H)):
        data += bytes([W, y * 3])  # a run of W pixels of one index
        data += b"\0\0"  # end of line
    data += b"\0\1"  # end of picture
    return [bytes(data)]


def rle4():
    data = bytearray()
    for y in reversed(range(H)):
        data += bytes([W, (y << 4) | (y + 1)])
        data += b"\0\0"
    data += b"\0\1"
    return [bytes(data)]


def bmps():
    pal256 = [(i, 255 - i, (i * 7) & 255) for i in range(256)]
    yield "bmp1", bmp(1, rows=index_rows(1), palette=[(0, 0, 0), (255, 255, 255)])
    yield "bmp4", bmp(4, rows=index_rows(4), palette=GREYS)
    yield "bmp8", bmp(8, rows=index_rows(8), palette=pal256)
    yield "bmp8_core", bmp(8, info_size=12, rows=index_rows(8), palette=pal256)
    yield "bmp8_rle", bmp(8, compression=1, rows=rle8(), palette=pal256)
    yield "bmp4_rle", bmp(4, compression=2, rows=rle4(), palette=GREYS)
    p555 = lambda c: struct.pack("<H", (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3)
    p565 = lambda c: struct.pack("<H", (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3)
    yield "bmp16_555", bmp(16, rows=rows_of(p555))
    yield "bmp16_565", bmp(16, compression=3, masks=[0xF800, 0x07E0, 0x001F], rows=rows_of(p565))
    yield "bmp24", bmp(24, rows=rows_of(lambda c: bytes([c[2], c[1], c[0]])))
    yield "bmp24_topdown", bmp(24, top_down=True, rows=rows_of(lambda c: bytes([c[2], c[1], c[0]]), True))
    yield "bmp32", bmp(32, rows=rows_of(lambda c: bytes([c[2], c[1], c[0], 0])))
    yield "bmp32_v5", bmp(32, info_size=124, compression=3, masks=[0xFF0000, 0xFF00, 0xFF],
                          rows=rows_of(lambda c: bytes([c[2], c[1], c[0], 0])))
    whole = bmp(24, rows=rows_of(lambda c: bytes([c[2], c[1], c[0]])))
    yield "bmp24_cut", whole[:len(whole) - 7]
    yield "bmp_header_only", whole[:54]
    yield "bmp_claims_20000", bmp(24, w=20000, h=20000, rows=[b"\0" * 64])
    yield "bmp_1x1", bmp(24, w=1, h=1, rows=[b"\xff\xff\xff\0"])


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(colour_type, depth, raw_rows, palette=None, interlace=0):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, depth, colour_type, 0, 0, interlace))
    if palette:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    out += chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in raw_rows)))
    return out + chunk(b"IEND", b"")


def pngs():
    rgb = [b"".join(bytes(PIXELS[y][x]) for x in range(W)) for y in range(H)]
    rgba = [b"".join(bytes(PIXELS[y][x]) + b"\x80" for x in range(W)) for y in range(H)]
    grey = [bytes(PIXELS[y][x][1] for x in range(W)) for y in range(H)]
    indexed = [bytes((x + y) & 15 for x in range(W)) for y in range(H)]
    yield "png_rgb", png(2, 8, rgb)
    yield "png_rgba", png(6, 8, rgba)
    yield "png_grey", png(0, 8, grey)
    yield "png_palette", png(3, 8, indexed, palette=GREYS)
    yield "png_interlaced", png(2, 8, rgb, interlace=1)
    whole = png(2, 8, rgb)
    yield "png_cut", whole[:len(whole) - 20]


def jpegs():
    if not shutil.which("convert"):
        print("convert (ImageMagick) not found: no JPEG seeds")
        return
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "p.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (W, H) + b"".join(bytes(PIXELS[y][x]) for y in range(H) for x in range(W)))
        for name, options in [("jpeg", []), ("jpeg_progressive", ["-interlace", "JPEG"]),
                              ("jpeg_grey", ["-colorspace", "Gray"])]:
            out = os.path.join(tmp, name + ".jpg")
            subprocess.run(["convert", ppm] + options + ["-strip", "-quality", "80", out], check=True)
            with open(out, "rb") as f:
                data = f.read()
            yield name, data
            if name == "jpeg":
                yield "jpeg_cut", data[:len(data) // 2]


def ini_seed(operation, section, key, value, text, buffer_size=16):
    """The ini target's input: three strings ending in a backslash and
    another byte, the file, then the buffer size and the operation (the
    integers come from the end)."""
    esc = lambda s: s.replace("\\", "\\\\") + "\\;"
    return esc(section) + esc(key) + esc(value) + text + chr(buffer_size) + chr(operation)


def inis():
    settings = ("[tolvi]\r\nMARINE=0\r\nSNOWNUM=5\r\nWALLPAPERBLEND=50%\r\n; a comment\r\n\r\n"
                "[Snow]\r\nFALLSPEED=10\r\n[tolvi res]\r\nres0=640x480x16\r\n")
    yield "set_existing", ini_seed(0, "tolvi", "SNOWNUM", "7", settings)
    yield "set_new_key", ini_seed(0, "Snow", "MOVESPEED", "3", settings)
    yield "set_new_section", ini_seed(0, "MarineSnow", "BLUE", "1", settings)
    yield "set_lf_no_end", ini_seed(0, "a", "k", "v", "[a]\nx=1\n[b]\ny=2")
    yield "set_empty", ini_seed(0, "tolvi", "SHADE", "0", "")
    yield "remove_key", ini_seed(1, "tolvi", "MARINE", "", settings)
    yield "remove_section", ini_seed(2, "tolvi res", "res0", "", settings)
    yield "read_only", ini_seed(3, "TOLVI", "snownum", "", settings, 3)
    yield "duplicates", ini_seed(0, "s", "K", "new", "[s]\r\nk=1\r\n[S]\r\nK=2\r\n[s]\r\n  k  =  3  \r\n")
    yield "bom", ini_seed(0, "tolvi", "SNOWNUM", "2", "\xef\xbb\xbf[tolvi]\r\nSNOWNUM=5\r\n")


COMMAND_LINES = {
    "saver": "/s", "settings": "/c", "settings_colon": "/c:1234", "preview": "/p 1234", "preview_upper": "/P 1234",
    "preview_dash": "-p 1234", "preview_bare": "/p", "preview_tab": "/p\t1234", "preview_joined": "/p1234",
    "preview_negative": "/p -5", "preview_plus": "/p +1234", "empty": "", "one": "x", "preview_zero": "/p 0",
}

SCRIPTS = {
    "keys": "# keys\n10 key Escape\n20 keyup esc\n30 syskey F4\n40 key a\n",
    "mouse": "0 mousemove 10 10\n5 lbutton down\n6 lbutton up\n7 rbutton down\n8 rbutton up\n9 mousemove -3 9999\n",
    "windows": "100 appear DEFAULT tolvi\n200 hostresize 77 30x20\n300 hostclose 77\n400 activate 0\n500 close\n",
    "order": "50 key B\n10 key A\n50 key C\n4294967295 close\n",
    "bad": "x key A\n10\n10 key Nope\n10 mousemove 1\n10 hostresize 77 0x5\n10 hostclose 0\n",
}


def main():
    shutil.rmtree(ROOT, ignore_errors=True)
    for name, data in list(bmps()) + list(pngs()) + list(jpegs()):
        write("picture", name, data)
    for name, data in inis():
        write("ini", name, data)
    for name, line in COMMAND_LINES.items():
        write("command_line", name, line)
    for name, text in SCRIPTS.items():
        write("input_script", name, text)
    for target in os.listdir(FOUND) if os.path.isdir(FOUND) else []:
        for name in os.listdir(os.path.join(FOUND, target)):
            with open(os.path.join(FOUND, target, name), "rb") as f:
                write(target, "found_" + name, f.read())


if __name__ == "__main__":
    main()
