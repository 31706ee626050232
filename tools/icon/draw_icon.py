#!/usr/bin/python3
"""draw_icon.py OUT_DIR

Draws Narrix's icon, a speech bubble of text lines on a blue rounded square, at 16, 32, 48 and
256 pixels into OUT_DIR/narrix-SIZE.png (32-bit RGBA). The shapes are given on a 256-unit
square and sampled several times per pixel, so every size is drawn from the same outline."""
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 256)
TOP = (0x2B, 0x7B, 0xE4)  # the square's colour at its top, fading to BOTTOM
BOTTOM = (0x17, 0x4A, 0xA0)
BUBBLE = (0xFF, 0xFF, 0xFF)
LINE = (0x17, 0x4A, 0xA0)


def rounded_box(x, y, left, top, right, bottom, radius):
    """Whether the point is inside the rectangle with rounded corners."""
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius and left <= x <= right and top <= y <= bottom


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)


def text_lines(size):
    """The bubble's text lines as (left, top, right, bottom): fewer and bolder when small."""
    if size <= 16:
        return [(70, 84, 186, 110), (70, 126, 150, 152)]
    return [(68, 82, 188, 98), (68, 108, 172, 124), (68, 134, 136, 150)]


def colour_at(x, y, size):
    """The colour and coverage of one sample of the 256-unit square."""
    if not rounded_box(x, y, 8, 8, 248, 248, 52):
        return None
    for left, top, right, bottom in text_lines(size):
        if rounded_box(x, y, left, top, right, bottom, (bottom - top) / 2):
            return LINE
    if rounded_box(x, y, 40, 50, 216, 178, 38) or in_triangle(x, y, (80, 170), (126, 170), (64, 214)):
        return BUBBLE
    t = (y - 8) / 240
    return tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM))


def draw(size):
    samples = 4 if size < 256 else 3
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * 256 / size
                    y = (py + (sy + 0.5) / samples) * 256 / size
                    colour = colour_at(x, y, size)
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += colour[i]
            if covered:
                row += bytes(round(c / covered) for c in total)
                row.append(round(255 * covered / (samples * samples)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    for size in SIZES:
        with open(os.path.join(sys.argv[1], f"narrix-{size}.png"), "wb") as out:
            out.write(png(size, draw(size)))


if __name__ == "__main__":
    main()
