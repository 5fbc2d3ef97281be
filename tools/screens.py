"""The 22 pictures of the loading intro and the title picture, 640 x 480."""
from pixels import Canvas, draw_text
from prng import XorShift32

WIDTH, HEIGHT = 640, 480

# The start screen of our made-up home computer: 36 columns x 25 rows of
# 8 x 8 letters drawn at twice the size, inside a wide border.
COLS, ROWS, CELL = 36, 25, 16
LEFT, TOP = (WIDTH - COLS * CELL) // 2, (HEIGHT - ROWS * CELL) // 2
BANNER = "*** WRACKHOLM 64K HOME COMPUTER ***"
FREE = "64K RAM SYSTEM  52735 BYTES FREE"
COMMAND = 'LOAD "INSEL",8,1'  # 16 characters: one more on each of pictures 2..17
assert len(COMMAND) == 16


class IntroScreen:
    def __init__(self, palette, glyphs):
        self.glyphs = glyphs
        self.border, self.paper = palette.index("B"), palette.index("b")
        self.ink = palette.index("B")
        self.stripes = [palette.index(c) for c in "yrcwbp"]

    def picture(self, lines, cursor=None, loading=False):
        """lines: {row: text}; cursor: (col, row) of a solid block or None."""
        canvas = Canvas(WIDTH, HEIGHT, self.border)
        if loading:
            self._stripes(canvas)
        canvas.rect(LEFT, TOP, COLS * CELL, ROWS * CELL, self.paper)
        for row, text in lines.items():
            col = (COLS - len(text)) // 2 if row < 5 else 0
            draw_text(canvas, self.glyphs, text, LEFT + col * CELL, TOP + row * CELL, self.ink, 2)
        if cursor:
            canvas.rect(LEFT + cursor[0] * CELL, TOP + cursor[1] * CELL, CELL, CELL, self.ink)
        return canvas

    def _stripes(self, canvas):
        """The border flickers in bands while a program loads from tape."""
        rng, y = XorShift32(0x5EED), 0
        while y < HEIGHT:
            h = 3 + rng.next() % 14
            canvas.rect(0, y, WIDTH, h, self.stripes[rng.next() % len(self.stripes)])
            y += h

    def all(self):
        head = {1: BANNER, 3: FREE, 5: "READY."}
        pictures = [self.picture(head), self.picture(head, (0, 6))]
        for n in range(1, 17):
            pictures.append(self.picture({**head, 6: COMMAND[:n]}, (n, 6)))
        typed = {**head, 6: COMMAND, 8: "SEARCHING FOR INSEL"}
        pictures.append(self.picture(typed))
        typed[9] = "LOADING"
        pictures.append(self.picture(typed, loading=True))
        typed[10] = "READY."
        pictures.append(self.picture(typed, (0, 11)))
        typed[11] = "RUN"
        pictures.append(self.picture(typed, (3, 11)))
        return pictures


def _disc(canvas, cx, cy, rx, ry, colour, y_max=HEIGHT):
    for y in range(cy - ry, min(cy + ry + 1, y_max)):
        for x in range(cx - rx, cx + rx + 1):
            if (x - cx) * (x - cx) * ry * ry + (y - cy) * (y - cy) * rx * rx <= rx * rx * ry * ry:
                canvas.put(x, y, colour)


def _band(canvas, y0, y1, c):
    canvas.rect(0, y0, WIDTH, y1 - y0, c)


def _dither(canvas, y0, y1, a, b, step=4):
    """A checker of two colours in blocks of `step` pixels."""
    for y in range(y0, y1):
        for x in range(0, WIDTH, step):
            canvas.rect(x, y, step, 1, a if ((x // step) + (y // step)) % 2 else b)


def title(palette, glyphs, grids):
    p = palette.index
    canvas = Canvas(WIDTH, HEIGHT, p("b"))
    horizon = 272
    _dither(canvas, 112, 128, p("b"), p("B"))
    _band(canvas, 128, 200, p("B"))
    _dither(canvas, 200, 216, p("B"), p("c"))
    _band(canvas, 216, horizon, p("c"))
    _disc(canvas, 520, 200, 44, 44, p("y"), y_max=horizon)
    _disc(canvas, 520, 200, 30, 30, p("w"), y_max=horizon)
    sea = grids[("tiles", 0)]
    for ty in range(horizon, HEIGHT, 32):
        for tx in range(0, WIDTH, 32):
            canvas.blit(sea, tx, ty, 2)
    _disc(canvas, 330, 372, 250, 56, p("y"))
    _disc(canvas, 330, 362, 190, 36, p("g"))
    _disc(canvas, 430, 352, 60, 22, p("m"))
    _disc(canvas, 424, 346, 34, 12, p("l"))
    for x, y in ((200, 300), (266, 288), (334, 304), (480, 306)):
        canvas.blit(grids[("objects", 1)], x, y, 4)
    canvas.blit(grids[("objects", 21)], 40, 300, 4)
    canvas.blit(grids[("objects", 7)], 150, 320, 3)
    canvas.blit(grids[("beings", 1)], 560, 340, 2)

    word, scale = "Wrackholm", 7
    x = (WIDTH - len(word) * 8 * scale) // 2
    draw_text(canvas, glyphs, word, x + 6, 30 + 6, p("k"), scale)
    draw_text(canvas, glyphs, word, x, 30, p("y"), scale)
    _centred(canvas, glyphs, "EIN 8-BIT-ABENTEUER", 104, p("w"), 2)
    _centred(canvas, glyphs, "Druecke eine Taste", 424, p("k"), 3, shadow_of=p("w"))
    return canvas


def _centred(canvas, glyphs, text, y, colour, scale, shadow_of=None):
    x = (WIDTH - len(text) * 8 * scale) // 2
    if shadow_of is not None:
        draw_text(canvas, glyphs, text, x + scale, y + scale, colour, scale)
        colour = shadow_of
    draw_text(canvas, glyphs, text, x, y, colour, scale)
