"""The mascot overlay's pictures: the speech balloon and its shadow, the
mascot (also in a diving mask, for marine snow) and its shadow, and the two
key caps. All 32 x 32, drawn with 4 x 4 samples a pixel; black (0, 0, 0) is
transparent, so nothing that is meant to show is ever quite black.

Shadow masks are grey: their red channel is how much the scene is darkened.
"""
import math
import struct

SIZE = 32
SAMPLES = 4


def write_bmp24(path, rows):
    """rows[y][x] = (r, g, b), row 0 at the top; a 24-bit bottom-up BMP."""
    height, width = len(rows), len(rows[0])
    pad = (4 - width * 3 % 4) % 4
    image = bytearray()
    for row in reversed(rows):
        for r, g, b in row:
            image += bytes((b, g, r))
        image += b"\0" * pad
    header = struct.pack("<2sIHHI", b"BM", 54 + len(image), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + image)


# Shapes are signed distance functions of a point (negative inside).
def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Not an exact distance, but good enough at these sizes.
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * min(rx, ry)


def rounded_rect(left, top, right, bottom, radius):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    return d


def segment(ax, ay, bx, by, r):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - r
    return d


def polygon(points):
    def d(x, y):
        inside = False
        best = 1e9
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
            vx, vy, px, py = bx - ax, by - ay, x - ax, y - ay
            t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
            best = min(best, math.hypot(px - vx * t, py - vy * t))
        return -best if inside else best
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def grow(shape, by):
    return lambda x, y: shape(x, y) - by


def shifted(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


class Canvas:
    """Straight RGB with a coverage per pixel, painted over transparent."""

    def __init__(self):
        self.rgb = [[(0.0, 0.0, 0.0)] * SIZE for _ in range(SIZE)]
        self.alpha = [[0.0] * SIZE for _ in range(SIZE)]

    def paint(self, shape, colour, opacity=1.0):
        """colour: (r, g, b) or a function of (x, y) giving one."""
        for y in range(SIZE):
            for x in range(SIZE):
                cover = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if shape(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES) < 0:
                            cover += 1
                a = opacity * cover / SAMPLES ** 2
                if a <= 0:
                    continue
                c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                old, olda = self.rgb[y][x], self.alpha[y][x]
                na = a + olda * (1 - a)
                self.rgb[y][x] = tuple((cv * a + ov * olda * (1 - a)) / na for cv, ov in zip(c, old))
                self.alpha[y][x] = na

    def erase(self, shape):
        """Takes the coverage away inside `shape`."""
        for y in range(SIZE):
            for x in range(SIZE):
                cover = sum(shape(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES) < 0
                            for sy in range(SAMPLES) for sx in range(SAMPLES))
                self.alpha[y][x] *= 1 - cover / SAMPLES ** 2

    def pixels(self, threshold=0.35):
        """Opaque where covered enough, black (transparent) elsewhere. Nothing drawn is darker than 1."""
        out = []
        for y in range(SIZE):
            row = []
            for x in range(SIZE):
                if self.alpha[y][x] < threshold:
                    row.append((0, 0, 0))
                else:
                    r, g, b = (max(0, min(255, round(v))) for v in self.rgb[y][x])
                    row.append((r, g, b) if r + g + b > 0 else (1, 1, 1))
            out.append(row)
        return out

    def mask(self, darkening):
        """A shadow mask: grey of `darkening` times the coverage."""
        out = []
        for y in range(SIZE):
            row = []
            for x in range(SIZE):
                v = round(darkening * self.alpha[y][x])
                row.append((v, v, v))
            out.append(row)
        return out


def vertical(top_colour, bottom_colour, top, bottom):
    def c(x, y):
        t = max(0.0, min(1.0, (y - top) / (bottom - top)))
        return tuple(a + (b - a) * t for a, b in zip(top_colour, bottom_colour))
    return c


def lit(base, light, dark, cx, cy, r):
    """A ball lit from the upper left."""
    def c(x, y):
        dx, dy = (x - cx) / r, (y - cy) / r
        shade = max(-1.0, min(1.0, -(dx * 0.6 + dy * 0.8)))
        if shade >= 0:
            return tuple(b + (l - b) * shade for b, l in zip(base, light))
        return tuple(b + (d - b) * -shade for b, d in zip(base, dark))
    return c


OUTLINE = (24, 36, 72)

# The balloon: a rounded body with its tail pointing down at the mascot.
BALLOON_BODY = rounded_rect(1.0, 1.0, 31.0, 24.5, 8.0)
BALLOON_TAIL = polygon([(11.0, 21.0), (20.0, 21.0), (13.0, 31.5)])
BALLOON = union(BALLOON_BODY, BALLOON_TAIL)
BALLOON_INSIDE = union(grow(BALLOON_BODY, -2.2), polygon([(12.6, 21.0), (17.2, 21.0), (13.4, 27.6)]))


def balloon_frame():
    c = Canvas()
    c.paint(BALLOON, OUTLINE)
    c.paint(grow(BALLOON, -0.9), (236, 244, 255))
    # The inside stays open (transparent); the shadow mask dims the snow there.
    c.erase(BALLOON_INSIDE)
    return c.pixels()


def balloon_shadow():
    c = Canvas()
    c.paint(shifted(BALLOON, 1.5, 1.5), (0, 0, 0), 0.55)  # the cast shadow
    c.paint(BALLOON_INSIDE, (0, 0, 0), 1.0)                # the dimmed glass inside
    return c.mask(105)


# The mascot: a round snow creature with big eyes, rosy cheeks, stubby arms
# and a little ice crystal on its head.
BODY = ellipse(16.0, 19.5, 11.5, 10.5)
ARMS = union(segment(4.0, 18.0, 7.5, 21.0, 2.3), segment(28.0, 18.0, 24.5, 21.0, 2.3))
FEET = union(ellipse(11.0, 29.5, 4.0, 2.2), ellipse(21.0, 29.5, 4.0, 2.2))
CRYSTAL = union(segment(16.0, 2.0, 16.0, 9.0, 0.8), segment(13.0, 3.8, 19.0, 7.2, 0.8),
                segment(13.0, 7.2, 19.0, 3.8, 0.8))
SILHOUETTE = union(BODY, ARMS, FEET, CRYSTAL)


def mascot(diving):
    c = Canvas()
    snow = lit((222, 232, 246), (252, 254, 255), (150, 172, 210), 16.0, 19.5, 12.0)
    c.paint(grow(SILHOUETTE, 1.0), OUTLINE)
    c.paint(CRYSTAL, (150, 210, 255))
    c.paint(FEET, (176, 196, 230))
    c.paint(ARMS, snow)
    c.paint(BODY, snow)
    if diving:
        # A diving mask: a strap round the head, a glass over both eyes, a snorkel.
        c.paint(segment(4.5, 16.0, 27.5, 16.0, 1.4), (40, 96, 170))
        c.paint(rounded_rect(8.0, 12.0, 24.0, 20.5, 3.5), (32, 70, 140))
        c.paint(rounded_rect(9.4, 13.4, 22.6, 19.1, 2.4), vertical((120, 200, 240), (60, 140, 200), 13, 19))
        for ex in (12.8, 19.2):
            c.paint(ellipse(ex, 16.6, 1.5, 1.9), (16, 24, 48))
            c.paint(circle(ex - 0.5, 15.8, 0.6), (255, 255, 255))
        c.paint(rounded_rect(10.5, 13.8, 13.0, 15.0, 0.6), (220, 245, 255), 0.8)  # a glint on the glass
        c.paint(segment(26.5, 22.0, 26.5, 9.0, 1.1), (255, 196, 40))
        c.paint(segment(26.5, 9.0, 24.5, 7.5, 1.1), (255, 196, 40))
    else:
        for ex in (12.0, 20.0):
            c.paint(ellipse(ex, 16.5, 2.2, 2.8), (16, 24, 48))
            c.paint(circle(ex - 0.7, 15.4, 0.9), (255, 255, 255))
        c.paint(ellipse(8.5, 21.0, 2.2, 1.3), (255, 150, 170), 0.85)
        c.paint(ellipse(23.5, 21.0, 2.2, 1.3), (255, 150, 170), 0.85)
    # A small smile.
    c.paint(minus(circle(16.0, 20.8, 2.6), circle(16.0, 19.6, 2.6)), (40, 50, 90))
    return c.pixels()


def mascot_shadow():
    c = Canvas()
    c.paint(shifted(SILHOUETTE, 1.5, 1.5), (0, 0, 0), 0.6)
    c.paint(ellipse(17.0, 30.5, 11.0, 1.6), (0, 0, 0), 0.7)  # where it stands
    return c.mask(130)


# Key caps: a light cap with a darker skirt, and a label in a 3 x 5 pixel font.
FONT = {
    "A": ["010", "101", "111", "101", "101"],
    "N": ["1001", "1101", "1111", "1011", "1001"],
    "Y": ["101", "101", "010", "010", "010"],
    "E": ["111", "100", "110", "100", "111"],
    "S": ["011", "100", "010", "001", "110"],
    "C": ["011", "100", "100", "100", "011"],
}


def key_cap(label):
    c = Canvas()
    # Inside the balloon, with room for the jitter of up to two pixels.
    c.paint(rounded_rect(6.0, 4.5, 24.0, 19.5, 3.0), OUTLINE)
    c.paint(rounded_rect(7.0, 5.5, 23.0, 18.5, 2.4), (120, 132, 160))
    c.paint(rounded_rect(8.0, 6.0, 22.0, 16.0, 2.0), vertical((250, 251, 255), (206, 214, 232), 6, 16))
    out = c.pixels()
    width = sum(len(FONT[ch][0]) + 1 for ch in label) - 1
    x, y0 = 15 - width // 2, 8
    for ch in label:
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    out[y0 + row][x + col] = (200, 40, 60) if label == "ESC" else (40, 56, 110)
        x += len(FONT[ch][0]) + 1
    return out


def pictures():
    """name -> rows of (r, g, b)"""
    return {
        "FUKIDASHI_WAKU_L": balloon_frame(),
        "FUKIDASHI_SHADOW_L": balloon_shadow(),
        "TOLVI_L01_ICO": mascot(False),
        "TOLVI_L01_MASK_ICO": mascot(True),
        "TOLVI_L01_SHADOW_ICO": mascot_shadow(),
        "KEY_L": key_cap("ANY"),
        "KEY_ESC_L": key_cap("ESC"),
    }
