"""The default island's readable source (tools/island.txt) and its three files."""
import os

import pngio

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "island.txt")
SIZE = 64

SEA, WATER, SAND, ROCK, GRASS = range(5)
TERRAIN_CHARS = {"~": SEA, "=": WATER, ".": SAND, "^": ROCK, ",": GRASS}
# The exact colours by which the game tells the ground kinds apart.
TERRAIN_RGB = {SEA: (0, 148, 255), WATER: (0, 127, 127), SAND: (255, 216, 0),
               ROCK: (128, 128, 128), GRASS: (76, 255, 0)}

# Object kind ids of the game, by their letter in the source.
OBJECT_CHARS = {"P": 1, "S": 2, "D": 3, "H": 4, "b": 5, "c": 6, "B": 7, "F": 8,
                "L": 9, "O": 10, "I": 11, "X": 12, "A": 13, "W": 14, "K": 15,
                "M": 16, "R": 17, "U": 18, "f": 19, "s": 20, "Y": 21, "Z": 22, "a": 23}
PALM, STONE, DRIFTWOOD, BERRIES, COCONUT, BUSH = 1, 2, 3, 5, 6, 7
FLINT, SLATE, IRON_ORE, FERNS, APE_FUR = 8, 9, 10, 19, 23


class Island:
    def __init__(self, ground, objects, apes, lizards):
        self.ground, self.objects = ground, objects  # [y][x]
        self.apes, self.lizards = apes, lizards

    def map_png(self):
        rows = [b"".join(bytes(TERRAIN_RGB[g]) for g in row) for row in self.ground]
        return pngio.encode(SIZE, SIZE, rows, alpha=False)

    def map_bytes(self):
        return bytes(o for row in self.objects for o in row)

    def critter_text(self):
        return "%d\n%d\n" % (self.apes, self.lizards)


def load(path=SOURCE):
    sections, current = {}, None
    with open(path, encoding="ascii") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.startswith("#") or not line.strip():
                continue
            if line.startswith("["):
                current = sections.setdefault(line.strip("[] "), [])
            elif current is None:
                raise ValueError("island: text before the first section")
            else:
                current.append(line)
    ground = _grid(sections.get("terrain", []), TERRAIN_CHARS, "terrain")
    objects = _grid(sections.get("objects", []), dict(OBJECT_CHARS, **{".": 0}), "objects")
    counts = dict(l.split() for l in sections.get("critters", []))
    return Island(ground, objects, int(counts["apes"]), int(counts["lizards"]))


def _grid(lines, legend, name):
    if len(lines) != SIZE or any(len(l) != SIZE for l in lines):
        raise ValueError("island: [%s] must be %d lines of %d characters" % (name, SIZE, SIZE))
    try:
        return [[legend[ch] for ch in line] for line in lines]
    except KeyError as e:
        raise ValueError("island: unknown character %s in [%s]" % (e, name))
