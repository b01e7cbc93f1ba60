#!/usr/bin/env python3
"""Compares two pictures of a text screen cell by cell.

    tools/compare-screens.py [--columns 80] [--diff OUT.png] FIRST.png SECOND.png

Both pictures are taken to be grids of text cells, COLUMNS wide; a cell's
width and height come from the picture's width divided by the columns and a
16-pixel cell height. Made to hold tallowick-render --png against ansilove,
whose pictures can have another number of rows or 9-pixel-wide cells: only
the rows both pictures have are compared, and of a wider cell only its first
8 pixel columns (the ninth is the VGA's gap column, a copy of the eighth for
line-drawing characters and background elsewhere).

Each compared cell is counted as identical, as the same colours in other
pixels (the fonts draw the glyph differently), or as other colours. The cells
that differ are listed. With --diff, a picture of the compared area is
written: matching pixels dimmed, differing ones in red.

Needs only the Python standard library: PNG files are decoded here (8-bit
grey, RGB, RGBA and palette images of 1 to 8 bits, not interlaced).
"""

import argparse
import struct
import sys
import zlib

CELL_HEIGHT = 16
COMPARED_WIDTH = 8


def read_png(path):
    """Returns (width, height, rows): rows of (r, g, b) tuples."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    at, idat, palette = 8, b"", []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i : i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if interlace:
        sys.exit(f"{path}: interlaced PNG files are not read")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    if depth == 16 or (colour != 3 and colour != 0 and depth != 8):
        sys.exit(f"{path}: {depth}-bit samples are not read")
    bits_per_pixel = channels * depth
    stride = (width * bits_per_pixel + 7) // 8
    step = max(1, bits_per_pixel // 8)  # the byte distance the filters look back
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1) : (y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - step] if i >= step else 0
            up = previous[i]
            upper_left = previous[i - step] if i >= step else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                near = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
                row[i] = (row[i] + near) & 0xFF
        previous = row
        pixels = []
        if depth == 8:
            for x in range(width):
                sample = row[x * channels : (x + 1) * channels]
                if colour == 3:
                    pixels.append(palette[sample[0]])
                elif colour in (0, 4):
                    pixels.append((sample[0],) * 3)
                else:
                    pixels.append(tuple(sample[:3]))
        else:
            per_byte = 8 // depth
            mask = (1 << depth) - 1
            for x in range(width):
                value = row[x // per_byte] >> (8 - depth * (x % per_byte + 1)) & mask
                if colour == 3:
                    pixels.append(palette[value])
                else:
                    grey = value * 255 // mask
                    pixels.append((grey, grey, grey))
        rows.append(pixels)
    return width, height, rows


def write_png(path, width, height, rows):
    """Writes rows of (r, g, b) tuples as an 8-bit RGB PNG."""

    def chunk(kind, body):
        return (
            struct.pack(">I", len(body))
            + kind
            + body
            + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
        )

    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def hex_colour(rgb):
    return "%02X%02X%02X" % rgb


def cell(rows, cell_width, row, column):
    """The compared pixels of one cell, row after row."""
    top, left = row * CELL_HEIGHT, column * cell_width
    return [rows[top + y][left : left + COMPARED_WIDTH] for y in range(CELL_HEIGHT)]


def colours(pixels):
    counts = {}
    for line in pixels:
        for p in line:
            counts[hex_colour(p)] = counts.get(hex_colour(p), 0) + 1
    return counts


def main():
    parser = argparse.ArgumentParser(description="Compares two text-screen pictures cell by cell.")
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--columns", type=int, default=80)
    parser.add_argument("--diff", help="write a picture of the differences here")
    parser.add_argument("--list", type=int, default=20, help="list at most this many cells")
    args = parser.parse_args()

    pictures = []
    for path in (args.first, args.second):
        width, height, rows = read_png(path)
        cell_width = width // args.columns
        if cell_width < COMPARED_WIDTH or width % args.columns:
            sys.exit(f"{path}: {width} pixels is not {args.columns} cells of 8 or more")
        pictures.append((path, width, height, rows, cell_width))
        print(
            f"{path}: {width} x {height} pixels, {args.columns} x {height // CELL_HEIGHT} cells "
            f"of {cell_width} x {CELL_HEIGHT}"
        )

    shared_rows = min(p[2] for p in pictures) // CELL_HEIGHT
    identical, shapes, other, differing = 0, 0, 0, []
    (_, _, _, rows_a, width_a), (_, _, _, rows_b, width_b) = pictures
    for row in range(shared_rows):
        for column in range(args.columns):
            a, b = cell(rows_a, width_a, row, column), cell(rows_b, width_b, row, column)
            if a == b:
                identical += 1
                continue
            ca, cb = colours(a), colours(b)
            if set(ca) == set(cb):
                shapes += 1
                kind = "glyph pixels"
            else:
                other += 1
                kind = "colours"
            wrong = sum(pa != pb for la, lb in zip(a, b) for pa, pb in zip(la, lb))
            differing.append((row + 1, column + 1, kind, wrong, ca, cb))

    print(f"compared: the top {shared_rows} rows, {shared_rows * args.columns} cells")
    print(f"  identical: {identical}")
    print(f"  the same colours, other pixels lit: {shapes}")
    print(f"  other colours: {other}")
    for path, _, height, _, _ in pictures:
        extra = height // CELL_HEIGHT - shared_rows
        if extra:
            print(f"  {path} has {extra} more rows")
    for row, column, kind, wrong, ca, cb in differing[: args.list]:
        print(f"  row {row:2} column {column:2}: {kind}, {wrong} of 128 pixels; {ca} / {cb}")
    if len(differing) > args.list:
        print(f"  ... and {len(differing) - args.list} more")

    if args.diff:
        out = []
        for y in range(shared_rows * CELL_HEIGHT):
            line = []
            for column in range(args.columns):
                for x in range(COMPARED_WIDTH):
                    pa = rows_a[y][column * width_a + x]
                    pb = rows_b[y][column * width_b + x]
                    line.append(tuple(v // 4 for v in pa) if pa == pb else (0xFF, 0x00, 0x00))
            out.append(line)
        write_png(args.diff, args.columns * COMPARED_WIDTH, shared_rows * CELL_HEIGHT, out)
    return 0 if not differing else 1


if __name__ == "__main__":
    sys.exit(main())
