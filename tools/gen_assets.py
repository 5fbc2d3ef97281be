#!/usr/bin/env python3
"""Builds every data file of the game from the readable sources in tools/.

    python3 tools/gen_assets.py [--out DIR] [--oggenc PATH]

writes DIR/assets/... and DIR/platform/src/builtin_font_glyphs.inc (DIR is
the repository by default). The success tune needs the small encoder that
tools/CMakeLists.txt builds (tune_encoder); it is looked for in build/tools/
when --oggenc is not given. The TrueType font is copied from the Debian
package fonts-sixtyfour when that is installed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import island  # noqa: E402
import pixels  # noqa: E402
import screens  # noqa: E402
import sounds  # noqa: E402

REPO = os.path.dirname(HERE)
FONT_TTF = "/usr/share/fonts/truetype/sixtyfour/C-64-Regular.ttf"
FONT_LICENCE = "/usr/share/doc/fonts-sixtyfour/copyright"
FONT_FILES = ("assets/gfx/adventure.ttf", "assets/gfx/adventure-font-LICENSE.txt")
GLYPHS_INC = "platform/src/builtin_font_glyphs.inc"


def pictures(palette, glyphs):
    grids = {}
    for name in ("tiles", "objects", "beings", "icons"):
        grids.update(pixels.load_grids(palette, name))
    _check_status_icons(grids)
    unused = grids[("tiles", 5)]
    files = {
        "assets/gfx/basetiles2.png": pixels.strip(grids, "tiles", 10, fallback=unused).png(palette, alpha=False),
        "assets/gfx/objects.png": _strip_from(grids, "objects", 23, first=1).png(palette, alpha=True),
        "assets/gfx/beings.png": pixels.strip(grids, "beings", 10).png(palette, alpha=True),
        "assets/gfx/foodstate.png": pixels.strip(grids, "foodstate", 2).png(palette, alpha=True),
    }
    selector = grids[("selector", 0)]
    canvas = pixels.Canvas(len(selector[0]) * 2, len(selector) * 2)
    canvas.blit(selector, 0, 0, 2)
    files["assets/gfx/selector.png"] = canvas.png(palette, alpha=True)
    files["assets/gfx/title_wip.png"] = screens.title(palette, glyphs, grids).png(palette, alpha=False)
    intro = screens.IntroScreen(palette, glyphs).all()
    for i, picture in enumerate(intro):
        files["assets/gfx/c64intro/bearbeitet/%d.png" % i] = picture.png(palette, alpha=False)
    return files


def _check_status_icons(grids):
    """The game draws the two icons twice as large 40 pixels apart, so each
    must keep to the middle 20 pixels (10 grid cells) of its frame."""
    for i in range(2):
        for y, row in enumerate(grids[("foodstate", i)]):
            for x, c in enumerate(row):
                if c != pixels.CLEAR and not (3 <= x <= 12 and 3 <= y <= 12):
                    raise ValueError("status icon %d reaches cell (%d, %d)" % (i, x, y))


def _strip_from(grids, group, frames, first):
    """Object sections are numbered by kind id (1..23), frames from 0."""
    shifted = {(group, i - first): g for (grp, i), g in grids.items() if grp == group}
    missing = [i + first for i in range(frames) if (group, i) not in shifted]
    if missing:
        raise ValueError("%s: no picture for %s" % (group, missing))
    return pixels.strip(shifted, group, frames)


def sound_files(oggenc):
    tape, tape_rate = sounds.tapeload()
    files = {
        "assets/sfx/chose.wav": sounds.wav(sounds.chose()),
        "assets/sfx/confirm.wav": sounds.wav(sounds.confirm()),
        "assets/sfx/hit.wav": sounds.wav(sounds.hit()),
        "assets/sfx/walk.wav": sounds.wav(sounds.walk()),
        "assets/sfx/tasta.wav": sounds.wav(sounds.tasta()),
        "assets/sfx/c64load.wav": sounds.wav(tape, tape_rate),
    }
    with tempfile.TemporaryDirectory() as tmp:
        raw, ogg = os.path.join(tmp, "tune.raw"), os.path.join(tmp, "tune.ogg")
        with open(raw, "wb") as f:
            f.write(sounds.pcm16(sounds.victory_tune()))
        subprocess.run([oggenc, raw, ogg, str(sounds.RATE)], check=True)
        with open(ogg, "rb") as f:
            files["assets/sfx/winningtheme.ogg"] = f.read()
    return files


def map_files():
    isle = island.load()
    return {
        "assets/map/map.png": isle.map_png(),
        "assets/map/map.map": isle.map_bytes(),
        "assets/map/map.critter": isle.critter_text().encode("ascii"),
    }


def data_files():
    with open(os.path.join(HERE, "text", "liesmich.txt"), "rb") as f:
        readme = f.read()
    readme.decode("ascii")  # the game's texts are plain ASCII
    return {
        "assets/data/game.cfg": b"false\ntrue\n",
        "assets/data/stream.cfg": b"",
        "assets/data/liesmich.txt": readme,
    }


def font_files():
    if not os.path.exists(FONT_TTF):
        print("note: fonts-sixtyfour is not installed; the font is left as it is", file=sys.stderr)
        return {}
    files = {}
    for dest, src in zip(FONT_FILES, (FONT_TTF, FONT_LICENCE)):
        with open(src, "rb") as f:
            files[dest] = f.read()
    return files


def find_oggenc(given):
    for path in ([given] if given else [os.path.join(REPO, "build", "tools", "tune_encoder")]):
        if path and os.access(path, os.X_OK):
            return path
    sys.exit("tune_encoder not found: build it (cmake --build build --target tune_encoder) "
             "or pass --oggenc PATH")


def generate(out, oggenc):
    palette = pixels.Palette()
    glyphs = pixels.load_font()
    files = {GLYPHS_INC: pixels.font_include(glyphs).encode("ascii")}
    files.update(pictures(palette, glyphs))
    files.update(sound_files(oggenc))
    files.update(map_files())
    files.update(data_files())
    files.update(font_files())
    for rel, data in sorted(files.items()):
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return sorted(files)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=REPO, help="root to write assets/ and platform/ under")
    parser.add_argument("--oggenc", help="path of the tune_encoder program")
    args = parser.parse_args()
    written = generate(args.out, find_oggenc(args.oggenc))
    print("wrote %d files under %s" % (len(written), args.out))


if __name__ == "__main__":
    main()
