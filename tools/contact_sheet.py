#!/usr/bin/env python3
"""Lays every generated picture out on one sheet to look at them by eye.

    python3 tools/contact_sheet.py [--assets DIR] [--part sprites|screens|all] [OUT.png]

Strips are cut into their 32 x 32 frames and shown four times enlarged
over grey (transparent parts); a piece of the island is drawn as the game
draws it; the title and some intro pictures are shown at half size."""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pngio  # noqa: E402

BACKGROUND = (96, 96, 104)
GAP = 8


class Sheet:
    def __init__(self, width):
        self.width, self.rows, self.y = width, [], 0

    def ensure(self, height):
        while len(self.rows) < height:
            self.rows.append(bytearray(BACKGROUND * self.width))

    def paste(self, picture, x, y, scale=1.0, frame=None):
        """picture: (w, h, channels, rows); frame: (fx, fy, fw, fh) to cut."""
        w, h, ch, rows = picture[:4]
        fx, fy, fw, fh = frame or (0, 0, w, h)
        out_w, out_h = int(fw * scale), int(fh * scale)
        self.ensure(y + out_h)
        for oy in range(out_h):
            src = rows[fy + int(oy / scale)]
            line = self.rows[y + oy]
            for ox in range(out_w):
                px = src[fx + int(ox / scale)]
                if ch == 4 and px[3] < 128:
                    continue
                if 0 <= x + ox < self.width:
                    line[(x + ox) * 3:(x + ox) * 3 + 3] = bytes(px[:3])
        return out_w, out_h

    def frames(self, picture, count, scale=4, per_row=8):
        size = 32 * scale
        for i in range(count):
            col, row = i % per_row, i // per_row
            self.paste(picture, GAP + col * (size + GAP), self.y + row * (size + GAP), scale,
                       (i * 32, 0, 32, 32))
        self.y += ((count + per_row - 1) // per_row) * (size + GAP) + GAP

    def png(self):
        self.ensure(self.y)
        return pngio.encode(self.width, len(self.rows), [bytes(r) for r in self.rows], alpha=False)


def island_view(sheet, assets, x0, y0, cells=(20, 15)):
    """The cells around the start as the game draws them: ground, then object."""
    tiles = pngio.read(os.path.join(assets, "gfx/basetiles2.png"))
    objects = pngio.read(os.path.join(assets, "gfx/objects.png"))
    terrain = pngio.read(os.path.join(assets, "map/map.png"))[3]
    with open(os.path.join(assets, "map/map.map"), "rb") as f:
        objs = f.read()
    colours = {(0, 148, 255): 0, (0, 127, 127): 1, (255, 216, 0): 2, (128, 128, 128): 3, (76, 255, 0): 4}
    for j in range(cells[1]):
        for i in range(cells[0]):
            cx, cy = x0 + i, y0 + j
            g = colours.get(tuple(terrain[cy][cx][:3]), 0)
            sheet.paste(tiles, GAP + i * 32, sheet.y + j * 32, 1, (g * 32, 0, 32, 32))
            o = objs[cy * 64 + cx]
            if 1 <= o <= 23:
                sheet.paste(objects, GAP + i * 32, sheet.y + j * 32, 1, ((o - 1) * 32, 0, 32, 32))
    sheet.y += cells[1] * 32 + GAP


def sprites(sheet, assets):
    read = lambda name: pngio.read(os.path.join(assets, "gfx", name))  # noqa: E731
    sheet.frames(read("basetiles2.png"), 10)
    sheet.frames(read("objects.png"), 23)
    sheet.frames(read("beings.png"), 10)
    sheet.frames(read("foodstate.png"), 2)
    sel = read("selector.png")
    _, h = sheet.paste(sel, GAP, sheet.y, 4)
    sheet.y += h + GAP
    island_view(sheet, assets, 10, 12)
    island_view(sheet, assets, 26, 26)


def screens(sheet, assets):
    title = pngio.read(os.path.join(assets, "gfx/title_wip.png"))
    sheet.paste(title, GAP, sheet.y, 1)
    sheet.y += 480 + GAP
    for n, i in enumerate((0, 1, 9, 18, 19, 21)):
        pic = pngio.read(os.path.join(assets, "gfx/c64intro/bearbeitet/%d.png" % i))
        sheet.paste(pic, GAP + (n % 3) * (320 + GAP), sheet.y + (n // 3) * (240 + GAP), 0.5)
    sheet.y += 2 * (240 + GAP)
    font(sheet, os.path.join(os.path.dirname(assets), "platform/src/builtin_font_glyphs.inc"))
    terrain = pngio.read(os.path.join(assets, "map/map.png"))
    sheet.paste(terrain, GAP, sheet.y, 6)
    sheet.y += 64 * 6 + GAP


def font(sheet, inc_path, scale=3):
    """The 95 glyphs of the built-in font, read back from the generated table."""
    with open(inc_path) as f:
        text = f.read()
    values = [int(v, 16) for v in __import__("re").findall(r"0x([0-9a-f]{2})", text)]
    white = (1, 1, 3, [[(255, 255, 255)]])
    for g in range(95):
        gx, gy = GAP + (g % 32) * 9 * scale, sheet.y + (g // 32) * 11 * scale
        for row in range(10):
            for bit in range(8):
                if values[g * 10 + row] & (0x80 >> bit):
                    sheet.paste(white, gx + bit * scale, gy + row * scale, scale)
    sheet.y += 3 * 11 * scale + GAP


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", nargs="?", default="/tmp/contact.png")
    parser.add_argument("--assets", default=os.path.join(os.path.dirname(HERE), "assets"))
    parser.add_argument("--part", choices=("sprites", "screens", "all"), default="all")
    args = parser.parse_args()
    sheet = Sheet(1112)
    if args.part in ("sprites", "all"):
        sprites(sheet, args.assets)
    if args.part in ("screens", "all"):
        screens(sheet, args.assets)
    with open(args.out, "wb") as f:
        f.write(sheet.png())
    print("wrote", args.out)


if __name__ == "__main__":
    main()
