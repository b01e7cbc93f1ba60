#!/usr/bin/env python3
"""Draws ZUVODUD's space shuttle picture and writes it twice, as ANSI
(SHUTTLE2.ANS) and as Avatar/0+ (SHUTTLE2.AVT), so both show the same screen
cell for cell.

The picture is drawn on a grid of 23 rows by 79 columns of (code page 437
byte, PC attribute) cells with a few shapes: a star field, the orbiter seen
from the side with its nose to the right, its engine flames, and the curve of
the Earth below. Run it from the repository root:  python3 demo/art/shuttle.py
"""
import os
import random

ROWS, COLS = 23, 79
BLANK = (0x20, 0x07)

FULL, UPPER, LOWER, LIGHT, MEDIUM, DARK = 0xDB, 0xDF, 0xDC, 0xB0, 0xB1, 0xB2
LEFT_HALF, RIGHT_HALF = 0xDD, 0xDE


def attr(fg, bg=0):
    return bg * 16 + fg


def new_grid():
    return [[BLANK for _ in range(COLS)] for _ in range(ROWS)]


def put(grid, row, col, ch, a):
    if 1 <= row <= ROWS and 1 <= col <= COLS:
        grid[row - 1][col - 1] = (ch, a)


def span(grid, row, first, last, ch, a):
    for col in range(first, last + 1):
        put(grid, row, col, ch, a)


def text(grid, row, col, words, a):
    for i, c in enumerate(words):
        put(grid, row, col + i, ord(c), a)


def draw(grid):
    # Stars: a fixed scatter, bright and dim.
    stars = random.Random(1981)
    for _ in range(70):
        row, col = stars.randint(1, 16), stars.randint(1, COLS)
        ch, a = stars.choice([(0xFA, attr(8)), (0xF9, attr(7)), (ord('*'), attr(15)), (0xFA, attr(7))])
        put(grid, row, col, ch, a)
    for row in range(3, 15):  # clear sky around the orbiter
        span(grid, row, 1, 72, *BLANK)

    hull, shade, tile, dark = attr(15), attr(7), attr(8), attr(8)
    # The tail fin, leaning back.
    fin = [(3, 14, 15), (4, 13, 16), (5, 13, 17), (6, 12, 19), (7, 12, 21)]
    for row, first, last in fin:
        span(grid, row, first, last, FULL, shade)
        put(grid, row, last + 1, RIGHT_HALF if row > 3 else LOWER, shade)
    put(grid, 3, 13, LOWER, shade)
    # The fuselage: white on top, grey in the middle, black tiles below.
    span(grid, 8, 10, 61, FULL, hull)
    span(grid, 8, 62, 64, LOWER, hull)
    span(grid, 9, 10, 66, FULL, hull)
    put(grid, 9, 67, LOWER, hull)
    span(grid, 10, 10, 68, FULL, shade)
    put(grid, 10, 69, RIGHT_HALF, shade)
    span(grid, 11, 10, 67, DARK, tile)
    put(grid, 11, 68, UPPER, tile)
    span(grid, 12, 10, 63, DARK, dark)
    span(grid, 12, 64, 65, UPPER, dark)
    # Payload bay door lines and the cockpit windows.
    span(grid, 8, 22, 52, UPPER, attr(7, 7))
    for col in (30, 40, 50):
        put(grid, 8, col, FULL, attr(8))
    span(grid, 9, 58, 61, FULL, attr(1))
    put(grid, 9, 62, RIGHT_HALF, attr(1))
    text(grid, 10, 27, "T A L L O W I C K", attr(1, 7))
    # The delta wing, seen edge on below the fuselage.
    span(grid, 13, 20, 54, UPPER, dark)
    span(grid, 13, 28, 48, FULL, dark)
    span(grid, 14, 34, 46, UPPER, dark)
    # Engines and their flames.
    for row in (8, 10, 12):
        span(grid, row, 7, 9, FULL, attr(8))
    for row in (9, 11):
        put(grid, row, 7, FULL, attr(8))
        span(grid, row, 8, 9, MEDIUM, attr(8))
    flames = [(8, 4), (9, 1), (10, 3), (11, 1), (12, 4)]
    for row, first in flames:
        for col in range(first, 7):
            shade_ch = [LIGHT, MEDIUM, DARK, FULL][min(3, (col - first) * 4 // max(1, 7 - first))]
            colour = attr(12) if col - first < 2 else attr(14)
            put(grid, row, col, shade_ch, colour)
    # The Earth: a curve of blue with land, under a thin haze.
    for col in range(1, COLS + 1):
        top = 17 + round(((col - 40) / 40.0) ** 2 * 3)
        put(grid, top - 1, col, LOWER, attr(11))
        for row in range(top, ROWS + 1):
            put(grid, row, col, FULL, attr(1))
    land = [(19, 8, 16), (20, 6, 20), (21, 9, 24), (22, 12, 30), (23, 15, 28), (20, 48, 55),
            (21, 45, 60), (22, 44, 66), (23, 47, 70)]
    for row, first, last in land:
        span(grid, row, first, last, MEDIUM, attr(2, 1))
    # A band of cloud, an alternating pattern.
    for col in range(30, 42, 2):
        put(grid, 22, col, UPPER, attr(15, 1))
        put(grid, 22, col + 1, LOWER, attr(15, 1))


def runs(row_cells):
    """Splits a row into runs of equal cells: (start column, count, cell)."""
    out, col = [], 1
    while col <= COLS:
        cell = row_cells[col - 1]
        n = 1
        while col + n <= COLS and row_cells[col + n - 1] == cell:
            n += 1
        out.append((col, n, cell))
        col += n
    return out


def ansi(grid):
    out = bytearray(b"\x1b[0m\x1b[2J")
    current = 0x07
    pc_to_ansi = [0, 4, 2, 6, 1, 5, 3, 7]
    for row in range(1, ROWS + 1):
        cells = grid[row - 1]
        last = max((c for c in range(1, COLS + 1) if cells[c - 1] != BLANK), default=0)
        if last == 0:
            continue
        out += b"\x1b[%d;1H" % row
        col = 1
        while col <= last:
            ch, a = cells[col - 1]
            if (ch, a) == BLANK:
                gap = col
                while gap <= last and cells[gap - 1] == BLANK:
                    gap += 1
                if gap - col >= 4:
                    out += b"\x1b[%dC" % (gap - col)
                    col = gap
                    continue
            if a != current:
                codes = ["0"]
                if a & 0x08:
                    codes.append("1")
                if a & 0x80:
                    codes.append("5")
                codes.append(str(30 + pc_to_ansi[a & 7]))
                codes.append(str(40 + pc_to_ansi[(a >> 4) & 7]))
                out += ("\x1b[" + ";".join(codes) + "m").encode()
                current = a
            out.append(ch)
            col += 1
    out += b"\x1b[0m\x1b[23;1H"
    return bytes(out)


def avatar(grid):
    # Form feed, then the window cleared in white on black like ESC[2J.
    out = bytearray([12, 22, 1, 0x07, 22, 12, 0x07, 22, 79])
    current = 0x07
    pattern_done = False
    for row in range(1, ROWS + 1):
        cells = grid[row - 1]
        last = max((c for c in range(1, COLS + 1) if cells[c - 1] != BLANK), default=0)
        col = 1
        while col <= last:
            if cells[col - 1] == BLANK:
                col += 1
                continue
            out += bytes([22, 8, row, col])
            while col <= last and cells[col - 1] != BLANK:
                ch, a = cells[col - 1]
                # An alternating pair repeated (the cloud band) as a repeat pattern.
                if not pattern_done and col + 3 <= last and cells[col + 1] == cells[col - 1] \
                        and cells[col] != cells[col - 1] and cells[col + 2] == cells[col] \
                        and cells[col][1] == a:
                    pair = 1
                    while col + 2 * pair + 1 <= last and cells[col + 2 * pair - 1] == cells[col - 1] \
                            and cells[col + 2 * pair] == cells[col]:
                        pair += 1
                    if a != current:
                        out += bytes([22, 1, a])
                        current = a
                    out += bytes([22, 25, 2, ch, cells[col][0], pair])
                    col += 2 * pair
                    pattern_done = True
                    continue
                n = 1
                while col + n <= last and cells[col + n - 1] == (ch, a):
                    n += 1
                if a != current:
                    out += bytes([22, 1, a])
                    current = a
                if n >= 3:
                    out += bytes([25, ch, n])
                else:
                    out += bytes([ch] * n)
                col += n
    out += bytes([22, 1, 0x07, 22, 8, 23, 1])
    return bytes(out)


def main():
    grid = new_grid()
    draw(grid)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "SHUTTLE2.ANS"), "wb") as f:
        f.write(ansi(grid))
    with open(os.path.join(here, "..", "SHUTTLE2.AVT"), "wb") as f:
        f.write(avatar(grid))


if __name__ == "__main__":
    main()
