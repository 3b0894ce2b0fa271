#!/usr/bin/env python3
"""Writes the button glyphs: a round lamp, green when idle, amber at work, grey when disabled."""
import struct

SIZE = 16
COLOURS = {  # (red, green, blue)
    "BMP_UP": (40, 170, 60),
    "BMP_WORK": (235, 150, 20),
    "BMP_DISABLE": (150, 150, 150),
}
BACKGROUND = (240, 240, 240)


def pixel(x, y, colour):
    cx = cy = (SIZE - 1) / 2
    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    if d > 6.5:
        return BACKGROUND
    shade = 1.0 - 0.35 * (d / 6.5)
    if d > 5.5:
        shade = 0.55
    return tuple(int(c * shade) for c in colour)


def write(name, colour):
    stride = (SIZE * 3 + 3) // 4 * 4
    rows = b""
    for y in reversed(range(SIZE)):  # bottom-up rows
        row = b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y, colour) for x in range(SIZE)))
        rows += row + b"\0" * (stride - SIZE * 3)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(rows), 0, 0, 14 + len(header))
    with open(name + ".bmp", "wb") as f:
        f.write(file_header + header + rows)


for glyph, rgb in COLOURS.items():
    write(glyph, rgb)
