#!/usr/bin/env python3
"""Draws the title picture of Deepwell, the example game, and writes it as
ANSI (DEEPWELL.ANS, with a SAUCE record) and as plain text (DEEPWELL.ASC).

The picture is a grid of 21 rows by 79 columns of (code page 437 byte, PC
attribute) cells: the game's name in block letters, a night sky with a
moon, and the old well on a hill: its roof, the crank and rope with the
bucket, the stone wall, grass. Row 22 and below are left to the game.
Run it from the repository root:  python3 examples/art/deepwell.py
"""
import os

ROWS, COLS = 21, 79
BLANK = (0x20, 0x07)

FULL, UPPER, LOWER, LIGHT, MEDIUM, DARK = 0xDB, 0xDF, 0xDC, 0xB0, 0xB1, 0xB2
DOT, SMALL_DOT = 0xFA, 0xF9

# PC colours by name.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED = 8, 9, 10, 11, 12
YELLOW, WHITE = 14, 15


def colour(fg, bg=BLACK):
    return bg * 16 + fg


# The game's name, five rows high, in letters of our own: '#' is a block.
LETTERS = {
    'D': ["#### ", "#   #", "#   #", "#   #", "#### "],
    'E': ["#####", "#    ", "#### ", "#    ", "#####"],
    'P': ["#### ", "#   #", "#### ", "#    ", "#    "],
    'W': ["#   #", "#   #", "# # #", "## ##", "#   #"],
    'L': ["#    ", "#    ", "#    ", "#    ", "#####"],
}


def grid():
    return [[BLANK for _ in range(COLS)] for _ in range(ROWS)]


def put(cells, row, col, ch, attr):
    if 1 <= row <= ROWS and 1 <= col <= COLS:
        cells[row - 1][col - 1] = (ch, attr)


def span(cells, row, first, last, ch, attr):
    for col in range(first, last + 1):
        put(cells, row, col, ch, attr)


def title(cells):
    word = "DEEPWELL"
    width = len(word) * 6 - 1
    left = (COLS - width) // 2 + 1
    # Yellow at the top, shading to brown: the letters catch the moonlight.
    shades = [colour(YELLOW), colour(YELLOW), colour(BROWN), colour(BROWN), colour(RED)]
    for i, letter in enumerate(word):
        for r, line in enumerate(LETTERS[letter]):
            for c, mark in enumerate(line):
                if mark == '#':
                    put(cells, r + 1, left + i * 6 + c, FULL, shades[r])


def sky(cells):
    # Stars at places chosen once, so the picture is the same every run.
    stars = [(7, 4), (8, 19), (6, 28), (9, 35), (7, 52), (10, 60), (8, 71), (11, 9), (12, 25),
             (13, 66), (11, 44), (7, 13), (10, 76), (14, 5), (12, 74), (9, 47), (6, 39)]
    for n, (row, col) in enumerate(stars):
        if cells[row - 1][col - 1] == BLANK:
            bright = n % 3 == 0
            put(cells, row, col, ord('*') if bright else (DOT if n % 2 else SMALL_DOT),
                colour(WHITE if bright else GREY))
    # The moon, a little to the right, half lit.
    for row, first, last in [(7, 63, 66), (8, 62, 67), (9, 62, 67), (10, 63, 66)]:
        span(cells, row, first, last, FULL, colour(YELLOW))
    for row, col in [(7, 63), (8, 62), (9, 62), (10, 63)]:
        put(cells, row, col, MEDIUM, colour(YELLOW))


def well(cells):
    centre = 40
    # The roof: red tiles, widening downwards, with a brown ridge beam.
    span(cells, 8, centre - 2, centre + 2, LOWER, colour(BROWN))
    for i, row in enumerate(range(9, 12)):
        half = 4 + i * 3
        span(cells, row, centre - half, centre + half, FULL, colour(RED))
        put(cells, row, centre - half, LOWER if i == 0 else FULL, colour(LIGHT_RED))
        put(cells, row, centre + half, LOWER if i == 0 else FULL, colour(RED, BLACK))
        # Tile rows: a darker band every other column.
        for col in range(centre - half + 1, centre + half, 2):
            put(cells, row, col, DARK, colour(RED, BLACK))
    # The posts, the crank's axle and handle.
    for row in range(12, 16):
        put(cells, row, centre - 9, FULL, colour(BROWN))
        put(cells, row, centre + 9, FULL, colour(BROWN))
    span(cells, 12, centre - 8, centre + 8, 0xCD, colour(BROWN))
    put(cells, 12, centre + 10, 0xC4, colour(GREY))
    put(cells, 12, centre + 11, 0xBF, colour(GREY))
    put(cells, 13, centre + 11, 0xB3, colour(GREY))
    put(cells, 14, centre + 11, 0xC1, colour(GREY))
    # The rope and the bucket hanging from it.
    put(cells, 13, centre, 0xB3, colour(GREY))
    span(cells, 14, centre - 1, centre + 1, LOWER, colour(DARK_GREY))
    span(cells, 15, centre - 1, centre + 1, FULL, colour(DARK_GREY))
    # The wall: stones in two greys, offset row by row as a mason lays them.
    for i, row in enumerate(range(16, 20)):
        for col in range(centre - 10, centre + 11):
            light = ((col + (i % 2) * 2) // 3) % 2 == 0
            put(cells, row, col, FULL if light else DARK, colour(GREY if light else DARK_GREY))
    span(cells, 16, centre - 10, centre + 10, UPPER, colour(WHITE, GREY))
    # The dark water far below shows between the posts.
    span(cells, 15, centre - 8, centre - 2, LIGHT, colour(BLUE))
    span(cells, 15, centre + 2, centre + 8, LIGHT, colour(BLUE))


def hill(cells):
    # Grass over the whole width, thicker towards the well.
    for col in range(1, COLS + 1):
        distance = abs(col - 40)
        top = 19 if distance < 16 else 20
        for row in range(top, ROWS + 1):
            if cells[row - 1][col - 1] != BLANK:
                continue
            ch = MEDIUM if (col + row) % 3 else LIGHT
            put(cells, row, col, ch, colour(GREEN if row == ROWS else LIGHT_GREEN))


# ANSI colour numbers of the PC colours 0-7.
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def sgr(attr):
    codes = ["0"]
    if attr & 0x08:
        codes.append("1")
    if attr & 0x80:
        codes.append("5")
    codes.append(str(30 + ANSI[attr & 7]))
    codes.append(str(40 + ANSI[(attr >> 4) & 7]))
    return "\x1b[" + ";".join(codes) + "m"


def ansi(cells):
    out = bytearray(b"\x1b[0m\x1b[2J\x1b[H")
    current = 0x07
    for row in cells:
        # Blanks in the standard colour at a row's end are left out.
        last = len(row)
        while last > 0 and row[last - 1] == BLANK:
            last -= 1
        for ch, attr in row[:last]:
            if attr != current and not (ch == 0x20 and (attr & 0x70) == (current & 0x70)):
                out += sgr(attr).encode()
                current = attr
            out.append(ch)
        out += b"\r\n"
    out += b"\x1b[0m"
    return bytes(out)


def sauce(size):
    def field(text, width):
        return text.encode("ascii").ljust(width, b" ")

    record = b"SAUCE00" + field("Deepwell", 35) + field("Tallowick", 20) + field("Tallowick", 20)
    record += b"20261213" + size.to_bytes(4, "little") + bytes([1, 1])
    record += COLS.to_bytes(2, "little") + ROWS.to_bytes(2, "little") + bytes(4)
    record += bytes([0, 0]) + b"IBM VGA".ljust(22, b"\0")
    assert len(record) == 128
    return b"\x1a" + record


# Plain-text stand-ins for the picture's blocks and lines.
PLAIN = {FULL: '#', DARK: '#', MEDIUM: ':', LIGHT: '.', UPPER: '"', LOWER: '_', DOT: '.',
         SMALL_DOT: '.', 0xCD: '=', 0xC4: '-', 0xB3: '|', 0xBF: '+', 0xC1: '+'}


def plain(cells):
    lines = []
    for row in cells:
        text = "".join(PLAIN.get(ch, chr(ch)) for ch, _ in row).rstrip()
        lines.append(text)
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def main():
    cells = grid()
    sky(cells)
    title(cells)
    well(cells)
    hill(cells)
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    picture = ansi(cells)
    with open(os.path.join(here, "DEEPWELL.ANS"), "wb") as f:
        f.write(picture + sauce(len(picture)))
    with open(os.path.join(here, "DEEPWELL.ASC"), "wb") as f:
        f.write(plain(cells))


if __name__ == "__main__":
    main()
