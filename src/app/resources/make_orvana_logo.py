#!/usr/bin/env python3
"""Draws the client's own idle-tile logo, orvana.bmp (24-bit BMP, 320 x 240).

A lens ring over a dark blue field with the word ORVANA in block letters below it. Run it again
to regenerate the committed file: python3 make_orvana_logo.py orvana.bmp
"""
import math
import struct
import sys

W, H = 320, 240

# 5 x 7 block glyphs of the letters we need.
GLYPHS = {
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10101", "10011", "10001", "10001"],
}


def pixel(x, y):
    # Background: dark blue with a soft vertical gradient.
    r, g, b = 12, 22 + y // 12, 48 + y // 6
    # Lens: concentric rings centred in the upper part.
    cx, cy = W / 2, 92
    d = math.hypot(x - cx, y - cy)
    if d < 62:
        if d > 54:
            r, g, b = 200, 210, 225  # outer ring
        elif d > 40:
            r, g, b = 40, 60, 90  # barrel
        elif d > 34:
            r, g, b = 90, 170, 220  # inner ring
        elif d > 14:
            r, g, b = 20, 30, 50  # glass
        else:
            r, g, b = 235, 120, 40  # iris
        # A highlight on the glass.
        if 14 < d < 34 and math.hypot(x - (cx - 12), y - (cy - 12)) < 7:
            r, g, b = 230, 240, 250
    # Word: ORVANA, 6 px per block, centred near the bottom.
    word, scale = "ORVANA", 5
    width = len(word) * 6 * scale - scale
    x0, y0 = (W - width) // 2, 178
    gx, gy = (x - x0) // scale, (y - y0) // scale
    if 0 <= gy < 7 and 0 <= gx < len(word) * 6 and x >= x0 and y >= y0:
        letter, col = divmod(gx, 6)
        if col < 5 and GLYPHS[word[letter]][gy][col] == "1":
            r, g, b = 235, 240, 245
    return r, g, b


def main(path):
    row_bytes = (W * 3 + 3) & ~3
    rows = []
    for y in range(H - 1, -1, -1):  # BMP rows run bottom-up
        row = bytearray()
        for x in range(W):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "orvana.bmp")
