#!/usr/bin/env python3
"""Draw Telvara's button bitmaps and application icon as 16-colour PNG files.

Every picture is built from simple pixel shapes (rectangles, polygons,
ellipses, thick lines and a small bold pixel font) and written as an indexed
PNG with bit depth 4 and the classic 16-colour VGA palette.  Each picture is
drawn afresh at every size it is needed in, never scaled from another: the
buttons at their own size and at twice it (the "@2x" files Qt picks on a
screen at 200 %), the icon at the desktop's icon sizes from 16 to 256 pixels,
and the icon once more as an SVG drawing of the same shapes.

The tray's two faces (nothing waiting, messages waiting) go into a "tray" folder beside
the icon folder.

Usage: draw_artwork.py [bitmap-directory [icon-directory]]
The defaults are ../bitmaps and ../icons next to this script.
"""

import math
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


def edge(mask, width=1):
    """Pixels of a shape within `width` steps of the outside, through its four sides."""
    band = set()
    rest = set(mask)
    for _ in range(width):
        border = {(x, y) for x, y in rest
                  if {(x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)} - rest}
        band |= border
        rest -= border
    return band


def inner_edge(mask, dx, dy, width=1):
    """The band of `width` pixels just inside the shape's border on the (dx, dy) side."""
    border = edge(mask, width)
    inside = mask - border
    return {(x, y) for x, y in inside
            if any((x + k * dx, y + k * dy) in border for k in range(1, width + 1))}


def outlined(mask, fill, highlight=None, shade=None, outline=BLACK, width=1):
    """Layers for a shape with an outline `width` pixels wide, optionally lit from the top left."""
    layers = [(mask, fill)]
    if shade is not None:
        layers.append((inner_edge(mask, 0, 1, width) | inner_edge(mask, 1, 0, width), shade))
    if highlight is not None:
        layers.append((inner_edge(mask, 0, -1, width) | inner_edge(mask, -1, 0, width), highlight))
    layers.append((edge(mask, width), outline))
    return layers


def blocks(mask, scale):
    """Each pixel of a shape drawn on the grid as a `scale` x `scale` block."""
    return {(x * scale + i, y * scale + j) for x, y in mask
            for j in range(scale) for i in range(scale)}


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


def text(word, x, y, scale=1):
    """Pixels of `word` in the bold font with its top left corner at (x, y); at a
    larger scale every font pixel is a square block, as the font is drawn on a grid."""
    pixels = set()
    for letter in word:
        glyph = FONT[letter]
        strokes = {(column, row) for row, line in enumerate(glyph)
                   for column, cell in enumerate(line) if cell == "#"}
        pixels |= translate(blocks(strokes, scale), x, y)
        x += (len(glyph[0]) + LETTER_SPACING) * scale
    return pixels


def beside(picture_layers, word, gap, scale=1):
    """A picture with a word to its right, both centred on the same row."""
    px0, py0, px1, py1 = bounds(set().union(*(m for m, _ in picture_layers)))
    height = len(FONT[word[0]]) * scale
    top = py0 + (py1 - py0 + 1 - height) // 2
    return picture_layers + [(text(word, px1 + 1 + gap * scale, top, scale), BLACK)]


def right_arrow(s):
    """A thick right-pointing arrow: a broad shaft and a wide 45-degree head."""
    head_half = 9
    shaft_length = 20 * s
    height = (2 * head_half + 2) * s
    shaft = rect(0, (head_half - 4) * s, shaft_length - 1, (head_half + 6) * s - 1)
    head = set()
    for i in range(height // 2):
        head |= vline(shaft_length + i, i, height - 1 - i)
    return shaft | head


def next_picture(s):
    """Dark blue arrow pointing right."""
    return outlined(right_arrow(s), DARK_BLUE, highlight=BLUE, width=s)


def previous_picture(s):
    """Dark blue arrow pointing left."""
    return outlined(mirror(right_arrow(s)), DARK_BLUE, highlight=BLUE, width=s)


def handset(s):
    """A telephone handset held at a slant: a quarter-ring grip bowing to the
    lower left, with the ear cup on the left end and the mouth cup on the
    bottom end, both flaring towards the upper right.  The two halves are
    mirror images across the diagonal through the ring's centre."""
    cx, cy = 17 * s, 5 * s
    grip = {(x, y) for x, y in ring(cx, cy, 9.5 * s, 14.0 * s) if x < cx and y >= cy}
    ear_cup = polygon([(x * s, y * s) for x, y in [(3, 2), (3, 7), (4, 8), (11, 9), (11, 0), (4, 1)]])
    far = 22 * s - 1
    mouth_cup = {(far - y, far - x) for x, y in ear_cup}
    return grip | ear_cup | mouth_cup


def dial_picture(s):
    """A dark red telephone handset and the word "Dial"."""
    return beside(outlined(handset(s), DARK_RED, highlight=RED, width=s), "Dial", gap=4, scale=s)


def find_picture(s):
    """A magnifying glass with a cyan lens and an olive handle, and the word "Find"."""
    handle = thick_line(12.0 * s, 12.0 * s, 17.5 * s, 17.5 * s, 4.5 * s)
    lens = ellipse(7.5 * s, 7.5 * s, 7.5 * s, 7.5 * s)
    rim = edge(lens, s)
    glass = lens - rim
    metal = edge(glass, s)
    glint = {(x, y) for x, y in inner_edge(glass, -1, -1, s) | inner_edge(glass, 0, -1, s)
             if x < 7 * s and y < 7 * s}
    layers = outlined(handle, OLIVE, highlight=YELLOW, width=s)
    layers += [(glass, CYAN), (metal, DARK_GREY), (glint, WHITE), (rim, BLACK)]
    return beside(layers, "Find", gap=4, scale=s)


def button_face(state):
    """The button's frame and bevel at its own size, as layers, and how far a press
    moves the picture."""
    right, bottom = BUTTON_WIDTH - 1, BUTTON_HEIGHT - 1
    layers = [(frame(0, 0, right, bottom), BLACK)]
    if state == PRESSED:
        layers.append((hline(1, right - 1, 1) | vline(1, 1, bottom - 1), DARK_GREY))
        layers.append((hline(2, right - 1, 2) | vline(2, 2, bottom - 1), DARK_GREY))
        shift = 1
    else:
        layers.append((hline(1, right - 1, bottom - 1) | vline(right - 1, 1, bottom - 1), DARK_GREY))
        layers.append((hline(2, right - 2, bottom - 2) | vline(right - 2, 2, bottom - 2), DARK_GREY))
        layers.append((hline(1, right - 2, 1) | vline(1, 1, bottom - 2), WHITE))
        layers.append((hline(2, right - 3, 2) | vline(2, 2, bottom - 3), WHITE))
        shift = 0
    return layers, shift


def focus_mark(shift):
    right, bottom = BUTTON_WIDTH - 1, BUTTON_HEIGHT - 1
    return dotted_frame(4 + shift, 4 + shift, right - 4 + shift, bottom - 4 + shift)


def draw_button(picture, state, scale=1):
    """A 64x32 push button with the picture centred on its face, drawn `scale` times
    as large: the frame's straight lines as blocks, the picture afresh at that size."""
    width, height = BUTTON_WIDTH * scale, BUTTON_HEIGHT * scale
    canvas = Canvas(width, height, LIGHT_GREY)
    face, shift = button_face(state)
    for mask, colour in face:
        canvas.paint(blocks(mask, scale), colour)
    layers = picture(scale)
    x0, y0, x1, y1 = bounds(set().union(*(m for m, _ in layers)))
    dx = (width - (x1 - x0 + 1)) // 2 - x0 + shift * scale
    dy = (height - (y1 - y0 + 1)) // 2 - y0 + shift * scale
    canvas.paint_layers(layers, dx, dy)
    if state in (PRESSED, FOCUSED):
        canvas.paint(blocks(focus_mark(shift), scale), BLACK)
    return canvas


# The icon is a list of parts, each a shape in the coordinates of a 32-unit square
# (pixel edges at 32 pixels) with its colours; it is drawn at every size from the
# shapes themselves, and written as SVG from the same parts.

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


class Box:
    """An axis-aligned rectangle between two corners in pixel-edge coordinates."""

    def __init__(self, x0, y0, x1, y1):
        self.x0, self.y0, self.x1, self.y1 = x0, y0, x1, y1

    def pixels(self, s):
        # Pixels whose centres lie inside, and at least one row and column however small.
        def span(lo, hi):
            first = math.ceil(lo * s - 0.5)
            return range(first, max(first + 1, math.ceil(hi * s - 0.5)))
        return {(x, y) for y in span(self.y0, self.y1) for x in span(self.x0, self.x1)}

    def corners(self):
        return [(self.x0, self.y0), (self.x1, self.y0), (self.x1, self.y1), (self.x0, self.y1)]


class Poly:
    """A polygon, vertices in pixel-edge coordinates."""

    def __init__(self, points):
        self.points = points

    def pixels(self, s):
        return polygon([(x * s, y * s) for x, y in self.points])

    def corners(self):
        return self.points


class Oval:
    def __init__(self, cx, cy, rx, ry):
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, ry

    def pixels(self, s):
        return ellipse(self.cx * s, self.cy * s, self.rx * s, self.ry * s)


class Part:
    """A shape with its fill, outline and lighting; `pieces` are the convex shapes a
    non-convex outline is made of, for where its lit edges lie; `from_size` leaves out a
    detail too small to draw below that size."""

    def __init__(self, shape, fill, outline=None, highlight=None, shade=None, pieces=None,
                 from_size=0):
        self.shape, self.fill, self.outline = shape, fill, outline
        self.highlight, self.shade = highlight, shade
        self.pieces = pieces or [shape]
        self.from_size = from_size


SCREEN = Box(4, 4, 22, 16)
TEXT_LINE_LENGTHS = (10, 13, 7, 11)


def icon_parts():
    """The application icon: a monitor with a telephone standing in front of it."""
    lit = dict(highlight=WHITE, shade=DARK_GREY, outline=BLACK)
    phone_lit = dict(highlight=WHITE, shade=OLIVE, outline=BLACK)
    grip = Poly([(12, 19), (12, 17), (14, 15), (29, 15), (31, 17), (31, 19)])
    ear_cup = Poly([(11, 23), (13, 19), (18, 19), (19, 23)])
    mouth_cup = Poly([(24, 23), (25, 19), (30, 19), (32, 23)])
    handset_outline = Poly([(11, 23), (13, 19), (12, 19), (12, 17), (14, 15), (29, 15), (31, 17),
                            (31, 19), (30, 19), (32, 23), (24, 23), (25, 19), (18, 19), (19, 23)])
    parts = [
        Part(Box(10, 19, 16, 23), DARK_GREY, outline=BLACK),                        # neck
        Part(Poly([(5, 25), (7, 22), (19, 22), (21, 25)]), LIGHT_GREY, **lit),       # stand
        Part(Box(1, 1, 25, 20), LIGHT_GREY, **lit),                                  # case
        Part(SCREEN, DARK_BLUE, outline=BLACK),
    ]
    parts += [Part(Box(6, 6 + 2 * row, 6 + length, 7 + 2 * row), CYAN)
              for row, length in enumerate(TEXT_LINE_LENGTHS)]
    parts += [
        Part(Poly([(11, 32), (15, 22), (28, 22), (32, 32)]), YELLOW, **phone_lit),   # body
        Part(handset_outline, YELLOW, pieces=[grip, ear_cup, mouth_cup], **phone_lit),
        Part(Oval(21.5, 27.5, 3.5, 3.5), WHITE, outline=DARK_GREY),                  # dial
    ]
    parts += [Part(Box(x, y, x + 1, y + 1), DARK_GREY, from_size=32)                  # finger holes
              for x, y in [(21, 25), (23, 27), (21, 29), (19, 27)]]
    parts.append(Part(Box(21, 27, 22, 28), BLACK, from_size=24))                     # hub
    return parts


def line_width(size):
    """The width of outlines and lit edges at an icon size: one pixel up to 64, thinner than
    the 32-pixel picture's in proportion above, as large icons are seen closer."""
    return max(1, size // 48)


def text_lines(size, width):
    """The lines of text on the screen. From 32 pixels up they are the parts' shapes; on
    the smaller sizes every other pixel row of the screen, so that they stay apart."""
    s = size / ICON_SIZE
    inside = SCREEN.pixels(s) - edge(SCREEN.pixels(s), width)
    left, top, right, bottom = bounds(inside)
    lines = set()
    for index, length in enumerate(TEXT_LINE_LENGTHS):
        row = top + 1 + 2 * index
        if row > bottom:
            break
        end = min(right - 1, left + max(2, round(length * s)))
        lines |= hline(left + 1, end, row)
    return lines


def draw_icon(size=ICON_SIZE):
    canvas = Canvas(size, size, TRANSPARENT)
    s = size / ICON_SIZE
    width = line_width(size)
    small_text_done = False
    for part in icon_parts():
        if size < part.from_size:
            continue
        if part.fill == CYAN and size < ICON_SIZE:
            if not small_text_done:
                canvas.paint(text_lines(size, width), CYAN)
                small_text_done = True
            continue
        mask = part.shape.pixels(s)
        if part.outline is None:
            canvas.paint(mask, part.fill)
        else:
            canvas.paint_layers(outlined(mask, part.fill, part.highlight, part.shade, part.outline, width))
    return canvas


# The tray shows the icon in two faces: as it is while nothing waits, and with a red
# round mark in the top right corner while messages wait. Drawn at the tray's sizes and
# at twice each of the small ones, for a screen at 200 %.
TRAY_SIZES = (16, 22, 24, 32, 44, 48, 64, 128, 256)
WAITING_MARK = Oval(25.5, 6.5, 6.5, 6.5)


def draw_tray_face(size, waiting):
    canvas = draw_icon(size)
    if waiting:
        s = size / ICON_SIZE
        width = max(1, size // 32)
        canvas.paint_layers(outlined(WAITING_MARK.pixels(s), RED, highlight=None, shade=DARK_RED,
                                     outline=WHITE, width=width))
    return canvas


def hex_colour(index):
    return "#%02x%02x%02x" % PALETTE[index]


def inset(points, distance):
    """A convex polygon's corners moved `distance` inwards along every side."""
    area = sum(ax * by - bx * ay for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]))
    sign = 1 if area > 0 else -1
    lines = []
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        dx, dy = bx - ax, by - ay
        length = math.hypot(dx, dy)
        nx, ny = -dy / length * sign, dx / length * sign  # inward normal
        lines.append(((ax + nx * distance, ay + ny * distance), (dx, dy)))
    result = []
    for (p, d), (q, e) in zip(lines[-1:] + lines[:-1], lines):
        cross = d[0] * e[1] - d[1] * e[0]
        t = ((q[0] - p[0]) * e[1] - (q[1] - p[1]) * e[0]) / cross
        result.append((p[0] + t * d[0], p[1] + t * d[1]))
    return result


def inside_polygon(point, points):
    x, y = point
    crossings = 0
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        if (ay <= y < by) or (by <= y < ay):
            if x < ax + (y - ay) * (bx - ax) / (by - ay):
                crossings += 1
    return crossings % 2 == 1


def lit_edges(part, distance):
    """(colour, from, to) for each side of the part's pieces on its outside: the sides
    facing up or left in the highlight, those facing down or right in the shade, each
    moved `distance` inwards."""
    segments = []
    if part.highlight is None and part.shade is None:
        return segments
    for piece in part.pieces:
        corners = piece.corners()
        moved = inset(corners, distance)
        for i, (a, b) in enumerate(zip(corners, corners[1:] + corners[:1])):
            middle = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
            c, d = moved[i], moved[(i + 1) % len(moved)]
            # The outward direction: from the moved side back to the side itself.
            ox = middle[0] - (c[0] + d[0]) / 2
            oy = middle[1] - (c[1] + d[1]) / 2
            beyond = (middle[0] + ox * 0.1 / distance, middle[1] + oy * 0.1 / distance)
            if any(inside_polygon(beyond, other.corners()) for other in part.pieces if other is not piece):
                continue  # a side where two pieces meet is inside the shape
            if part.shade is not None and (ox > 1e-6 or oy > 1e-6):
                segments.append((part.shade, c, d))
            if part.highlight is not None and (ox < -1e-6 or oy < -1e-6):
                segments.append((part.highlight, c, d))
    # Highlights over shades, as on the pixels.
    return sorted(segments, key=lambda segment: segment[0] == part.highlight)


def svg_number(value):
    return ("%.3f" % value).rstrip("0").rstrip(".")


def svg_points(points):
    return " ".join(f"{svg_number(x)},{svg_number(y)}" for x, y in points)


def svg_shape(shape, distance, attributes):
    if isinstance(shape, Oval):
        return (f'<ellipse cx="{svg_number(shape.cx)}" cy="{svg_number(shape.cy)}" '
                f'rx="{svg_number(shape.rx - distance)}" ry="{svg_number(shape.ry - distance)}" {attributes}/>')
    points = shape.corners()
    if distance and isinstance(shape, Box):
        points = inset(points, distance)
    elif distance and len(points) <= 6:
        points = inset(points, distance)
    return f'<polygon points="{svg_points(points)}" {attributes}/>'


def draw_icon_svg():
    """The icon as an SVG drawing of its parts: outlines one unit wide, as at 32 pixels."""
    width = 1.0
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{ICON_SIZE}" height="{ICON_SIZE}" '
             f'viewBox="0 0 {ICON_SIZE} {ICON_SIZE}">']
    for part in icon_parts():
        fill = hex_colour(part.fill)
        if part.outline is None:
            lines.append("  " + svg_shape(part.shape, 0, f'fill="{fill}"'))
            continue
        lines.append("  " + svg_shape(part.shape, 0, f'fill="{fill}"'))
        for colour, a, b in lit_edges(part, 1.5 * width):
            lines.append(f'  <line x1="{svg_number(a[0])}" y1="{svg_number(a[1])}" '
                         f'x2="{svg_number(b[0])}" y2="{svg_number(b[1])}" stroke="{hex_colour(colour)}" '
                         f'stroke-width="{svg_number(width)}" stroke-linecap="square"/>')
        join = "round" if len(part.pieces) > 1 else "miter"
        lines.append("  " + svg_shape(part.shape, width / 2,
                                      f'fill="none" stroke="{hex_colour(part.outline)}" '
                                      f'stroke-width="{svg_number(width)}" stroke-linejoin="{join}"'))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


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
    bitmap_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, os.pardir, "bitmaps")
    icon_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, os.pardir, "icons")
    files = {}
    for number, picture in BUTTONS.items():
        for state, base in STATE_BASE.items():
            files[(bitmap_dir, f"{base + number}.png")] = encode_png(draw_button(picture, state))
            files[(bitmap_dir, f"{base + number}@2x.png")] = encode_png(draw_button(picture, state, 2))
    files[(bitmap_dir, "100.png")] = encode_png(draw_icon(), transparent=TRANSPARENT)
    files[(bitmap_dir, "100@2x.png")] = encode_png(draw_icon(2 * ICON_SIZE), transparent=TRANSPARENT)
    for size in ICON_SIZES:
        files[(icon_dir, f"telvara-{size}.png")] = encode_png(draw_icon(size), transparent=TRANSPARENT)
    files[(icon_dir, "telvara.svg")] = draw_icon_svg().encode("ascii")
    tray_dir = os.path.join(os.path.dirname(icon_dir.rstrip(os.sep)) or ".", "tray")
    for size in TRAY_SIZES:
        for face, waiting in (("idle", False), ("waiting", True)):
            files[(tray_dir, f"tray-{face}-{size}.png")] = encode_png(draw_tray_face(size, waiting),
                                                                     transparent=TRANSPARENT)
    for (folder, name), data in sorted(files.items()):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
