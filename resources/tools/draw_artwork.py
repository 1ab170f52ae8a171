#!/usr/bin/env python3
"""Draw Telvara's button bitmaps and application icon as 16-colour PNG files.

Every picture is built from simple pixel shapes (rectangles, polygons,
ellipses, thick lines and a small bold pixel font) and written as an indexed
PNG with bit depth 4 and the classic 16-colour VGA palette.

Usage: draw_artwork.py [output-directory]
The default output directory is ../bitmaps next to this script.
"""

import os
import struct
import sys
import zlib

BLACK, DARK_RED, DARK_GREEN, OLIVE = 0, 1, 2, 3
DARK_BLUE, DARK_MAGENTA, DARK_CYAN, LIGHT_GREY = 4, 5, 6, 7
DARK_GREY, RED, GREEN, YELLOW = 8, 9, 10, 11
BLUE, MAGENTA, CYAN, WHITE = 12, 13, 14, 15

PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# The icon needs every colour it uses opaque, so the one VGA colour it never
# draws with (dark magenta) doubles as its transparent background.
TRANSPARENT = DARK_MAGENTA

BUTTON_WIDTH, BUTTON_HEIGHT = 64, 32
ICON_SIZE = 32

NORMAL, PRESSED, FOCUSED = "normal", "pressed", "focused"
STATE_BASE = {NORMAL: 1000, PRESSED: 3000, FOCUSED: 5000}


class Canvas:
    """A grid of palette indices."""

    def __init__(self, width, height, background):
        self.width = width
        self.height = height
        self.rows = [[background] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def paint(self, mask, colour):
        for x, y in mask:
            self.put(x, y, colour)

    def paint_layers(self, layers, dx=0, dy=0):
        for mask, colour in layers:
            self.paint(translate(mask, dx, dy), colour)


# Shapes are sets of (x, y) pixels; a pixel belongs to a shape when its
# centre lies inside it.

def rect(x0, y0, x1, y1):
    """Filled rectangle, corners inclusive."""
    return {(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}


def hline(x0, x1, y):
    return rect(x0, y, x1, y)


def vline(x, y0, y1):
    return rect(x, y0, x, y1)


def frame(x0, y0, x1, y1):
    """One-pixel rectangle outline, corners inclusive."""
    return hline(x0, x1, y0) | hline(x0, x1, y1) | vline(x0, y0, y1) | vline(x1, y0, y1)


def dotted_frame(x0, y0, x1, y1):
    """Rectangle outline with every other pixel set, as in a focus mark."""
    return {(x, y) for x, y in frame(x0, y0, x1, y1) if (x + y) % 2 == 0}


def polygon(points):
    """Filled polygon by the even-odd rule, vertices in pixel-edge coordinates."""
    ys = [p[1] for p in points]
    pixels = set()
    for y in range(int(min(ys)), int(max(ys)) + 1):
        cy = y + 0.5
        crossings = []
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay <= cy < by) or (by <= cy < ay):
                crossings.append(ax + (cy - ay) * (bx - ax) / (by - ay))
        crossings.sort()
        for left, right in zip(crossings[0::2], crossings[1::2]):
            for x in range(int(left - 1), int(right + 1) + 1):
                if left <= x + 0.5 < right:
                    pixels.add((x, y))
    return pixels


def ellipse(cx, cy, rx, ry):
    """Filled ellipse centred on (cx, cy) in pixel-edge coordinates."""
    pixels = set()
    for y in range(int(cy - ry) - 1, int(cy + ry) + 2):
        for x in range(int(cx - rx) - 1, int(cx + rx) + 2):
            ux = (x + 0.5 - cx) / rx
            uy = (y + 0.5 - cy) / ry
            if ux * ux + uy * uy <= 1.0:
                pixels.add((x, y))
    return pixels


def ring(cx, cy, inner, outer):
    """Pixels whose centres lie between two circles around (cx, cy)."""
    return ellipse(cx, cy, outer, outer) - ellipse(cx, cy, inner, inner)


def thick_line(x0, y0, x1, y1, width):
    """Segment between two points in pixel-edge coordinates, `width` across."""
    half = width / 2.0
    dx, dy = x1 - x0, y1 - y0
    length_sq = dx * dx + dy * dy
    pixels = set()
    for y in range(int(min(y0, y1) - half) - 1, int(max(y0, y1) + half) + 2):
        for x in range(int(min(x0, x1) - half) - 1, int(max(x0, x1) + half) + 2):
            px, py = x + 0.5, y + 0.5
            t = ((px - x0) * dx + (py - y0) * dy) / length_sq
            t = max(0.0, min(1.0, t))
            ex, ey = px - (x0 + t * dx), py - (y0 + t * dy)
            if ex * ex + ey * ey <= half * half:
                pixels.add((x, y))
    return pixels


def translate(mask, dx, dy):
    return {(x + dx, y + dy) for x, y in mask}


def mirror(mask):
    """Flip a shape left to right within its own bounding box."""
    x0, _, x1, _ = bounds(mask)
    return {(x0 + x1 - x, y) for x, y in mask}


def bounds(mask):
    xs = [p[0] for p in mask]
    ys = [p[1] for p in mask]
    return min(xs), min(ys), max(xs), max(ys)


def edge(mask):
    """Pixels of a shape that touch the outside on any of their four sides."""
    return {(x, y) for x, y in mask
            if {(x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)} - mask}


def inner_edge(mask, dx, dy):
    """Interior pixels just inside the shape's border on the (dx, dy) side."""
    border = edge(mask)
    inside = mask - border
    return {(x, y) for x, y in inside if (x + dx, y + dy) in border}


def outlined(mask, fill, highlight=None, shade=None, outline=BLACK):
    """Layers for a shape with a one-pixel outline, optionally lit from the top left."""
    layers = [(mask, fill)]
    if shade is not None:
        layers.append((inner_edge(mask, 0, 1) | inner_edge(mask, 1, 0), shade))
    if highlight is not None:
        layers.append((inner_edge(mask, 0, -1) | inner_edge(mask, -1, 0), highlight))
    layers.append((edge(mask), outline))
    return layers


# A bold pixel font, eight rows tall with two-pixel strokes; lower case letters
# sit on the same baseline as capitals.
FONT = {
    "D": ["#####.",
          "##..##",
          "##..##",
          "##..##",
          "##..##",
          "##..##",
          "##..##",
          "#####."],
    "F": ["######",
          "##....",
          "##....",
          "#####.",
          "##....",
          "##....",
          "##....",
          "##...."],
    "a": ["......",
          "......",
          ".####.",
          "....##",
          ".#####",
          "##..##",
          "##..##",
          ".#####"],
    "d": ["....##",
          "....##",
          ".#####",
          "##..##",
          "##..##",
          "##..##",
          "##..##",
          ".#####"],
    "i": ["##",
          "..",
          "##",
          "##",
          "##",
          "##",
          "##",
          "##"],
    "l": ["##",
          "##",
          "##",
          "##",
          "##",
          "##",
          "##",
          "##"],
    "n": ["......",
          "......",
          "#####.",
          "##..##",
          "##..##",
          "##..##",
          "##..##",
          "##..##"],
}
LETTER_SPACING = 1


def text(word, x, y):
    """Pixels of `word` in the bold font with its top left corner at (x, y)."""
    pixels = set()
    for letter in word:
        glyph = FONT[letter]
        for row, line in enumerate(glyph):
            for column, cell in enumerate(line):
                if cell == "#":
                    pixels.add((x + column, y + row))
        x += len(glyph[0]) + LETTER_SPACING
    return pixels


def beside(picture_layers, word, gap):
    """A picture with a word to its right, both centred on the same row."""
    px0, py0, px1, py1 = bounds(set().union(*(m for m, _ in picture_layers)))
    height = len(FONT[word[0]])
    top = py0 + (py1 - py0 + 1 - height) // 2
    return picture_layers + [(text(word, px1 + 1 + gap, top), BLACK)]


def right_arrow():
    """A thick right-pointing arrow: a broad shaft and a wide 45-degree head."""
    head_half = 9
    shaft_length = 20
    height = 2 * head_half + 2
    shaft = rect(0, head_half - 4, shaft_length - 1, head_half + 5)
    head = set()
    for i in range(head_half + 1):
        head |= vline(shaft_length + i, i, height - 1 - i)
    return shaft | head


def next_picture():
    """Dark blue arrow pointing right."""
    return outlined(right_arrow(), DARK_BLUE, highlight=BLUE)


def previous_picture():
    """Dark blue arrow pointing left."""
    return outlined(mirror(right_arrow()), DARK_BLUE, highlight=BLUE)


def handset():
    """A telephone handset held at a slant: a quarter-ring grip bowing to the
    lower left, with the ear cup on the left end and the mouth cup on the
    bottom end, both flaring towards the upper right.  The two halves are
    mirror images across the diagonal through the ring's centre."""
    cx, cy = 17, 5
    grip = {(x, y) for x, y in ring(cx, cy, 9.5, 14.0) if x < cx and y >= cy}
    ear_cup = polygon([(3, 2), (3, 7), (4, 8), (11, 9), (11, 0), (4, 1)])
    mouth_cup = {(21 - y, 21 - x) for x, y in ear_cup}
    return grip | ear_cup | mouth_cup


def dial_picture():
    """A dark red telephone handset and the word "Dial"."""
    return beside(outlined(handset(), DARK_RED, highlight=RED), "Dial", gap=4)


def find_picture():
    """A magnifying glass with a cyan lens and an olive handle, and the word "Find"."""
    handle = thick_line(12.0, 12.0, 17.5, 17.5, 4.5)
    lens = ellipse(7.5, 7.5, 7.5, 7.5)
    rim = edge(lens)
    glass = lens - rim
    metal = edge(glass)
    glint = {(x, y) for x, y in inner_edge(glass, -1, -1) | inner_edge(glass, 0, -1)
             if x < 7 and y < 7}
    layers = outlined(handle, OLIVE, highlight=YELLOW)
    layers += [(glass, CYAN), (metal, DARK_GREY), (glint, WHITE), (rim, BLACK)]
    return beside(layers, "Find", gap=4)


def draw_button(picture, state):
    """A 64x32 push button with the picture centred on its face."""
    canvas = Canvas(BUTTON_WIDTH, BUTTON_HEIGHT, LIGHT_GREY)
    right, bottom = BUTTON_WIDTH - 1, BUTTON_HEIGHT - 1
    canvas.paint(frame(0, 0, right, bottom), BLACK)
    if state == PRESSED:
        canvas.paint(hline(1, right - 1, 1) | vline(1, 1, bottom - 1), DARK_GREY)
        canvas.paint(hline(2, right - 1, 2) | vline(2, 2, bottom - 1), DARK_GREY)
        shift = 1
    else:
        canvas.paint(hline(1, right - 1, bottom - 1) | vline(right - 1, 1, bottom - 1), DARK_GREY)
        canvas.paint(hline(2, right - 2, bottom - 2) | vline(right - 2, 2, bottom - 2), DARK_GREY)
        canvas.paint(hline(1, right - 2, 1) | vline(1, 1, bottom - 2), WHITE)
        canvas.paint(hline(2, right - 3, 2) | vline(2, 2, bottom - 3), WHITE)
        shift = 0
    layers = picture()
    x0, y0, x1, y1 = bounds(set().union(*(m for m, _ in layers)))
    dx = (BUTTON_WIDTH - (x1 - x0 + 1)) // 2 - x0 + shift
    dy = (BUTTON_HEIGHT - (y1 - y0 + 1)) // 2 - y0 + shift
    canvas.paint_layers(layers, dx, dy)
    if state in (PRESSED, FOCUSED):
        canvas.paint(dotted_frame(4 + shift, 4 + shift, right - 4 + shift, bottom - 4 + shift), BLACK)
    return canvas


def monitor():
    """A grey monitor with a dark blue screen showing lines of cyan text, on a stand."""
    case = rect(1, 1, 24, 19)
    screen = rect(4, 4, 21, 15)
    neck = rect(10, 19, 15, 22)
    base = polygon([(5, 25), (7, 22), (19, 22), (21, 25)])
    text_lines = hline(6, 15, 6) | hline(6, 18, 8) | hline(6, 12, 10) | hline(6, 16, 12)
    layers = outlined(neck, DARK_GREY)
    layers += outlined(base, LIGHT_GREY, highlight=WHITE, shade=DARK_GREY)
    layers += outlined(case, LIGHT_GREY, highlight=WHITE, shade=DARK_GREY)
    layers += outlined(screen, DARK_BLUE)
    layers.append((text_lines, CYAN))
    return layers


def telephone():
    """A yellow desk telephone: its handset rests on the cradle above the body,
    the cups overhanging the body's sloping sides, and a white rotary dial with
    finger holes sits on the front."""
    body = polygon([(11, 32), (15, 22), (28, 22), (32, 32)])
    grip = polygon([(12, 19), (12, 17), (14, 15), (29, 15), (31, 17), (31, 19)])
    ear_cup = polygon([(11, 23), (13, 19), (18, 19), (19, 23)])
    mouth_cup = polygon([(24, 23), (25, 19), (30, 19), (32, 23)])
    dial = ellipse(21.5, 27.5, 3.5, 3.5)
    holes = {(21, 25), (23, 27), (21, 29), (19, 27)}
    hub = {(21, 27)}
    layers = outlined(body, YELLOW, highlight=WHITE, shade=OLIVE)
    layers += outlined(grip | ear_cup | mouth_cup, YELLOW, highlight=WHITE, shade=OLIVE)
    layers += outlined(dial, WHITE, outline=DARK_GREY)
    layers += [(holes, DARK_GREY), (hub, BLACK)]
    return layers


def draw_icon():
    """The application icon: a monitor with a telephone standing in front of it."""
    canvas = Canvas(ICON_SIZE, ICON_SIZE, TRANSPARENT)
    canvas.paint_layers(monitor())
    canvas.paint_layers(telephone())
    return canvas


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(canvas, transparent=None):
    """An indexed PNG, four bits per pixel, with the VGA palette."""
    raw = bytearray()
    for row in canvas.rows:
        raw.append(0)
        padded = row + [0] * (len(row) % 2)
        for high, low in zip(padded[0::2], padded[1::2]):
            raw.append((high << 4) | low)
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 4, 3, 0, 0, 0)
    palette = b"".join(bytes(rgb) for rgb in PALETTE)
    chunks = [png_chunk(b"IHDR", header), png_chunk(b"PLTE", palette)]
    if transparent is not None:
        alpha = bytes(0 if i == transparent else 255 for i in range(transparent + 1))
        chunks.append(png_chunk(b"tRNS", alpha))
    chunks.append(png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
    chunks.append(png_chunk(b"IEND", b""))
    return b"\x89PNG\r\n\x1a\n" + b"".join(chunks)


BUTTONS = {
    115: next_picture,
    116: previous_picture,
    125: dial_picture,
    127: find_picture,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, os.pardir, "bitmaps")
    os.makedirs(out_dir, exist_ok=True)
    files = {}
    for number, picture in BUTTONS.items():
        for state, base in STATE_BASE.items():
            files[f"{base + number}.png"] = encode_png(draw_button(picture, state))
    files["100.png"] = encode_png(draw_icon(), transparent=TRANSPARENT)
    for name, data in sorted(files.items()):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
