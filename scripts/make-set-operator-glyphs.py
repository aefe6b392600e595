#!/usr/bin/env python3
"""Draws the six set-operator glyphs of the query builder (16x16 RGBA PNG): two overlapping
circles with the part the operator keeps filled; the ALL forms carry a bar under them."""
import os
import struct
import sys
import zlib

SIZE = 16
FILL = (70, 110, 190, 255)
EDGE = (30, 50, 100, 255)


def png(pixels):
    raw = b"".join(b"\x00" + bytes(sum((list(p) for p in row), [])) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def glyph(keep, with_all):
    left, right, radius = (5.5, 6.5), (10.5, 6.5), 4.6
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            px, py = x + 0.5, y + 0.5
            dl = ((px - left[0]) ** 2 + (py - left[1]) ** 2) ** 0.5
            dr = ((px - right[0]) ** 2 + (py - right[1]) ** 2) ** 0.5
            in_l, in_r = dl <= radius, dr <= radius
            edge = abs(dl - radius) < 0.6 or abs(dr - radius) < 0.6
            colour = (0, 0, 0, 0)
            if keep(in_l, in_r):
                colour = FILL
            if edge:
                colour = EDGE
            if with_all and y in (13, 14) and 2 <= x <= 13:
                colour = EDGE
            row.append(colour)
        rows.append(row)
    return png(rows)


def main(folder):
    shapes = {
        "union": lambda l, r: l or r,
        "except": lambda l, r: l and not r,
        "intersect": lambda l, r: l and r,
    }
    for name, keep in shapes.items():
        for suffix, with_all in (("", False), ("all", True)):
            with open(os.path.join(folder, name + suffix + ".png"), "wb") as f:
                f.write(glyph(keep, with_all))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
