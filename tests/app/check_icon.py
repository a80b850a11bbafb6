#!/usr/bin/env python3
"""Checks the committed icon files: they are what make_icon.py draws (the same bytes; for the
PNGs the same pixels), the ICO holds the four images of the icon group MAINICON (16x16 256
colours, 16x16 24-bit, 32x32 256 colours, 48x48 256 colours) with well-formed bitmaps, and the
PNGs are 16, 32 and 48 pixels.

Usage: check_icon.py RESOURCES_FOLDER
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check_ico(data):
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if (reserved, kind, count) != (0, 1, 4):
        fail("ICO header %r, expected an icon with 4 images" % ((reserved, kind, count),))
    expected = [(16, 8), (16, 24), (32, 8), (48, 8)]
    for i, (size, bits) in enumerate(expected):
        w, h, colours, _, planes, bpp, length, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        if (w, h, bpp, planes) != (size, size, bits, 1):
            fail("image %d is %dx%d at %d bits, expected %dx%d at %d" % (i, w, h, bpp, size,
                                                                     size, bits))
        if offset + length > len(data):
            fail("image %d runs past the end of the file" % i)
        header = struct.unpack_from("<IiiHHIIiiII", data, offset)
        if header[:5] != (40, size, 2 * size, 1, bits):
            fail("image %d has the bitmap header %r" % (i, header[:5]))
        palette = (header[9] or 256) * 4 if bits == 8 else 0
        pixels = ((size * bits + 31) // 32) * 4 * size
        mask = ((size + 31) // 32) * 4 * size
        if length != 40 + palette + pixels + mask:
            fail("image %d is %d bytes, expected %d" % (i, length,
                                                     40 + palette + pixels + mask))


def check_png(data, size):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        fail("not a PNG")
    w, h = struct.unpack_from(">II", data, 16)
    if (w, h) != (size, size):
        fail("PNG is %dx%d, expected %dx%d" % (w, h, size, size))


def png_content(data):
    """The PNG's header and its decompressed pixel rows (compressed bytes vary with zlib)."""
    pos, header, pixels = 8, b"", b""
    while pos < len(data):
        length, = struct.unpack_from(">I", data, pos)
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            pixels += body
        pos += 12 + length
    return header, zlib.decompress(pixels)


def main():
    resources = sys.argv[1]
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, os.path.join(resources, "make_icon.py"), out],
                       check=True, timeout=120)
        names = ["tolmaro.ico"] + ["icons/tolmaro-%d.png" % s for s in (16, 32, 48)]
        for name in names:
            with open(os.path.join(out, name), "rb") as f:
                drawn = f.read()
            with open(os.path.join(resources, name), "rb") as f:
                committed = f.read()
            if name.endswith(".png"):
                drawn, committed = png_content(drawn), png_content(committed)
            if drawn != committed:
                fail("%s differs from what make_icon.py draws; run it and commit" % name)
    with open(os.path.join(resources, "tolmaro.ico"), "rb") as f:
        check_ico(f.read())
    for size in (16, 32, 48):
        with open(os.path.join(resources, "icons", "tolmaro-%d.png" % size), "rb") as f:
            check_png(f.read(), size)
    print("icon files ok")


if __name__ == "__main__":
    main()
