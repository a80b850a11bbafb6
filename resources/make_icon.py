#!/usr/bin/env python3
"""Draws tolmaro's icon and writes it as tolmaro.ico and as PNG files.

The icon: a blue rounded tile with two speech bubbles, a white one with a Latin "A" and an
orange one with a Cyrillic "Я", the two scripts the program translates between. Drawn from
shapes with 4x4 supersampling, so every size is rendered directly, not scaled.

tolmaro.ico holds the four images the executable carries on Windows (icon group MAINICON):
16x16 with 256 colours, 16x16 with 24-bit colour, 32x32 with 256 colours and 48x48 with 256
colours. The PNG files (16, 32, 48 pixels, full alpha) are the same images for Linux: the window
icon and the hicolor theme icons.

Uses only Python's standard library. Output is deterministic: running it again writes the same
bytes. Usage: make_icon.py [OUTPUT_FOLDER]   (default: the folder of this script)
"""
import math
import os
import struct
import sys
import zlib

SUPERSAMPLE = 4

TILE = (0x1F, 0x5F, 0xB4)      # blue tile
TILE_EDGE = (0x16, 0x45, 0x85)
WHITE = (0xFF, 0xFF, 0xFF)
ORANGE = (0xF2, 0x8C, 0x1C)
INK_LATIN = (0x1F, 0x5F, 0xB4)
INK_CYRILLIC = (0xFF, 0xFF, 0xFF)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1
    return inside


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        s1, s2, s3 = side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def strokes(segments, width):
    """Capsules of the given half-width around line segments."""
    def inside(x, y):
        for (ax, ay), (bx, by) in segments:
            dx, dy = bx - ax, by - ay
            t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
            t = min(max(t, 0.0), 1.0)
            if (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= width * width:
                return True
        return False
    return inside


def arc(cx, cy, rx, ry, a0, a1, steps=10):
    pts = [(cx + rx * math.cos(a0 + (a1 - a0) * i / steps),
            cy + ry * math.sin(a0 + (a1 - a0) * i / steps)) for i in range(steps + 1)]
    return list(zip(pts, pts[1:]))


def layers(size):
    """The icon's shapes, back to front, in unit coordinates (0..1, y down)."""
    pen = {48: 0.034, 32: 0.042}.get(size, 0.06)
    back_bubble = union(rounded_rect(0.10, 0.12, 0.66, 0.56, 0.10),
                        triangle((0.20, 0.50), (0.36, 0.50), (0.18, 0.68)))
    front_bubble = union(rounded_rect(0.36, 0.40, 0.92, 0.84, 0.10),
                         triangle((0.64, 0.78), (0.80, 0.78), (0.84, 0.95)))
    result = [
        (rounded_rect(0.0, 0.0, 1.0, 1.0, 0.18), TILE_EDGE),
        (rounded_rect(0.04, 0.04, 0.96, 0.96, 0.15), TILE),
        (back_bubble, WHITE),
        (front_bubble, ORANGE),
    ]
    if size >= 32:
        letter_a = strokes([((0.24, 0.48), (0.38, 0.20)), ((0.38, 0.20), (0.52, 0.48)),
                            ((0.30, 0.38), (0.46, 0.38))], pen)
        letter_ya = strokes([((0.74, 0.49), (0.74, 0.77)), ((0.74, 0.49), (0.62, 0.49)),
                             ((0.74, 0.63), (0.62, 0.63)), ((0.64, 0.63), (0.55, 0.77))]
                            + arc(0.62, 0.56, 0.07, 0.07, -math.pi / 2, -3 * math.pi / 2), pen)
        result += [(letter_a, INK_LATIN), (letter_ya, INK_CYRILLIC)]
    else:
        # At 16 pixels letters do not read; a bar of "text" in each bubble does.
        result += [(strokes([((0.24, 0.34), (0.52, 0.34))], pen), INK_LATIN),
                   (strokes([((0.50, 0.62), (0.78, 0.62))], pen), INK_CYRILLIC)]
    return result


def render(size):
    """Returns rows of (r, g, b, a) tuples, straight (not premultiplied) alpha."""
    shapes = layers(size)
    n = SUPERSAMPLE
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    colour = None
                    for inside, c in shapes:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1.0
            cover = acc[3] / (n * n)
            if acc[3] > 0:
                r, g, b = (round(acc[i] / acc[3]) for i in range(3))
            else:
                r = g = b = 0
            row.append((r, g, b, round(cover * 255)))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def palette_for(rows):
    """Up to 256 colours: the most frequent opaque colours, ties broken by value."""
    counts = {}
    for row in rows:
        for r, g, b, a in row:
            if a >= 128:
                counts[(r, g, b)] = counts.get((r, g, b), 0) + 1
    ranked = sorted(counts, key=lambda c: (-counts[c], c))[:256]
    return ranked + [(0, 0, 0)] * (256 - len(ranked))


def nearest(palette, colour, cache):
    if colour not in cache:
        cache[colour] = min(range(len(palette)), key=lambda i: (
            sum((palette[i][k] - colour[k]) ** 2 for k in range(3)), i))
    return cache[colour]


def and_mask(rows):
    size = len(rows)
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def dib(rows, bits):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0,
                         256 if bits == 8 else 0, 0)
    body = bytearray()
    if bits == 8:
        palette = palette_for(rows)
        body += b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
        cache = {}
        stride = (size + 3) & ~3
        for row in reversed(rows):
            line = bytes(nearest(palette, (r, g, b), cache) if a >= 128 else 0
                         for r, g, b, a in row)
            body += line + bytes(stride - size)
    else:
        stride = (size * 3 + 3) & ~3
        for row in reversed(rows):
            line = b"".join(bytes((b, g, r)) if a >= 128 else b"\x00\x00\x00"
                            for r, g, b, a in row)
            body += line + bytes(stride - size * 3)
    return header + bytes(body) + and_mask(rows)


def ico(images):
    """images: list of (rows, bits). Writes an ICONDIR with one entry per image."""
    blobs = [dib(rows, bits) for rows, bits in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (rows, bits), blob in zip(images, blobs):
        size = len(rows)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0 if bits != 8 else 0, 0, 1,
                           bits, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rendered = {size: render(size) for size in (16, 32, 48)}
    with open(os.path.join(folder, "tolmaro.ico"), "wb") as f:
        f.write(ico([(rendered[16], 8), (rendered[16], 24), (rendered[32], 8),
                     (rendered[48], 8)]))
    os.makedirs(os.path.join(folder, "icons"), exist_ok=True)
    for size, rows in rendered.items():
        with open(os.path.join(folder, "icons", "tolmaro-%d.png" % size), "wb") as f:
            f.write(png(rows))


if __name__ == "__main__":
    main()
