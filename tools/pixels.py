"""Palette, indexed canvases, the text-grid sprite files and the 8-pixel font."""
import os

import pngio

HERE = os.path.dirname(os.path.abspath(__file__))
ART = os.path.join(HERE, "art")
CLEAR = 255  # canvas value of a transparent pixel


class Palette:
    def __init__(self, path=os.path.join(ART, "palette.txt")):
        self.chars, self.rgb = [], []
        for line in _lines(path):
            ch, r, g, b = line.split()[:4]
            self.chars.append(ch)
            self.rgb.append((int(r), int(g), int(b)))
        if len(self.chars) != 16:
            raise ValueError("the palette must hold 16 colours")

    def index(self, ch):
        return CLEAR if ch == "." else self.chars.index(ch)


def _lines(path):
    """The meaningful lines of a source file. A comment starts with '# ' (a
    glyph row such as '########' is not one); blank lines are skipped."""
    with open(path, encoding="ascii") as f:
        lines = [l.rstrip("\n") for l in f]
    return [l for l in lines if l.strip() and not (l.startswith("# ") or l == "#")]


class Canvas:
    def __init__(self, width, height, fill=CLEAR):
        self.width, self.height = width, height
        self.data = bytearray([fill]) * (width * height)

    def put(self, x, y, c):
        if 0 <= x < self.width and 0 <= y < self.height and c != CLEAR:
            self.data[y * self.width + x] = c

    def get(self, x, y):
        return self.data[y * self.width + x]

    def rect(self, x, y, w, h, c):
        for yy in range(max(0, y), min(self.height, y + h)):
            row = yy * self.width
            x0, x1 = max(0, x), min(self.width, x + w)
            if x1 > x0:
                self.data[row + x0:row + x1] = bytes([c]) * (x1 - x0)

    def blit(self, grid, x, y, scale=1, recolour=None):
        """Draws a grid of palette indices; CLEAR cells leave the canvas as it is."""
        for gy, row in enumerate(grid):
            for gx, c in enumerate(row):
                if c == CLEAR:
                    continue
                if recolour is not None:
                    c = recolour.get(c, c)
                self.rect(x + gx * scale, y + gy * scale, scale, scale, c)

    def png(self, palette, alpha):
        luts = [bytes(rgb) + (b"\xff" if alpha else b"") for rgb in palette.rgb]
        clear = b"\x00\x00\x00\x00"
        rows = []
        for y in range(self.height):
            line = self.data[y * self.width:(y + 1) * self.width]
            if not alpha and CLEAR in line:
                raise ValueError("an opaque picture has a transparent pixel")
            rows.append(b"".join(clear if c == CLEAR else luts[c] for c in line))
        return pngio.encode(self.width, self.height, rows, alpha)


def load_grids(palette, name):
    """Reads art/<name>.txt: sections '== group index title' followed by rows."""
    grids, current = {}, None
    for line in _lines(os.path.join(ART, name + ".txt")):
        if line.startswith("=="):
            group, index = line[2:].split()[:2]
            current = grids.setdefault((group, int(index)), [])
            continue
        if current is None:
            raise ValueError("%s: rows before the first section" % name)
        current.append([palette.index(ch) for ch in line.strip()])
    for key, grid in grids.items():
        widths = {len(r) for r in grid}
        if len(widths) != 1:
            raise ValueError("%s %s: rows of unequal width %s" % (name, key, sorted(widths)))
    return grids


def strip(grids, group, frames, frame_size=32, fallback=None):
    """One row of frames; frames without a grid show `fallback` or stay clear."""
    canvas = Canvas(frames * frame_size, frame_size)
    for i in range(frames):
        grid = grids.get((group, i), fallback)
        if grid is None:
            continue
        scale = frame_size // len(grid)
        if len(grid) * scale != frame_size or len(grid[0]) * scale != frame_size:
            raise ValueError("%s %d: grid is not square or does not divide %d" % (group, i, frame_size))
        canvas.blit(grid, i * frame_size, 0, scale)
    return canvas


# --- the 8-pixel font -------------------------------------------------------

FONT_SOURCE = os.path.join(HERE, "builtin_font.txt")
FIRST_CHAR, LAST_CHAR, ROWS = 32, 126, 10


def load_font(path=FONT_SOURCE):
    """Returns {code: [10 row strings]} for ASCII 32..126, checking the layout."""
    glyphs, code = {}, None
    for line in _lines(path):
        if line.startswith(":"):
            code = int(line[1:].split()[0])
            glyphs[code] = []
            continue
        if len(line) != 8 or set(line) - set("#."):
            raise ValueError("glyph %s: bad row %r" % (code, line))
        glyphs[code].append(line)
    if sorted(glyphs) != list(range(FIRST_CHAR, LAST_CHAR + 1)):
        raise ValueError("the font must hold ASCII 32..126 in order")
    for c, rows in glyphs.items():
        if len(rows) != ROWS:
            raise ValueError("glyph %d has %d rows" % (c, len(rows)))
    return glyphs


def font_include(glyphs):
    lines = ["// Generated by tools/gen_assets.py from tools/builtin_font.txt; do not edit.",
             "static const unsigned char kBuiltinGlyphs[95][10] = {"]
    for code in range(FIRST_CHAR, LAST_CHAR + 1):
        values = [sum(0x80 >> i for i, ch in enumerate(row) if ch == "#") for row in glyphs[code]]
        lines.append("  {%s}, // %s" % (",".join("0x%02x" % v for v in values),
                                        "space" if code == 32 else repr(chr(code))))
    lines.append("};")
    return "\n".join(lines) + "\n"


def draw_text(canvas, glyphs, text, x, y, colour, scale=1, rows=range(1, 9)):
    """Letters of 8 x 8 cells (rows 1..8 of each glyph) scaled up, as on the
    intro and title screens."""
    for n, ch in enumerate(text):
        glyph = glyphs[ord(ch)]
        for gy, r in enumerate(rows):
            for gx, px in enumerate(glyph[r]):
                if px == "#":
                    canvas.rect(x + (n * 8 + gx) * scale, y + gy * scale, scale, scale, colour)
