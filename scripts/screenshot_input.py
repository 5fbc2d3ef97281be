#!/usr/bin/env python3
"""Writes the input script of the README's screenshot run for the map in
MAPDIR (map.png, map.map): past the intro, the title picture and the menu
into play, then a walk from the start cell to the nearest objects the
castaway can take, a take on each, and the save of the frame to PNG.

    python3 scripts/screenshot_input.py MAPDIR PNG > input.txt

The walk is planned on the map as it is, so a new island needs no new
script.
"""
import os
import sys
from collections import deque

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import pngio  # noqa: E402

SEA_RGB = (0, 148, 255)
KEY = {"north": 87, "south": 83, "west": 65, "east": 68, "take": 32, "enter": 13, "escape": 27}
STEPS = {"north": (0, -1), "south": (0, 1), "west": (-1, 0), "east": (1, 0)}
# Kinds that stay where they lie; apes eat fruit, so the walk prefers the rest.
FIXED = {1, 7, 12, 22}
FRUIT = {5, 6}
TAKES = 2
# Presents: the intro is cut short at once, but far fewer than TITLE pass
# before the title picture waits; lines due meanwhile would be forgotten.
TITLE = 400


def load(folder):
    width, height, channels, rows, _ = pngio.read(os.path.join(folder, "map.png"))
    land = [[px[:3] != SEA_RGB for px in row] for row in rows]
    with open(os.path.join(folder, "map.map"), "rb") as f:
        raw = f.read()
    objects = [[raw[y * width + x] for x in range(width)] for y in range(height)]
    return land, objects


def path_to_nearest(land, start, wanted):
    """Steps (direction names) from start to the nearest wanted cell."""
    came = {start: None}
    queue = deque([start])
    while queue:
        cell = queue.popleft()
        if cell in wanted:
            steps, back = [], cell
            while came[back]:
                back, step = came[back]
                steps.append(step)
            return steps[::-1], cell
        x, y = cell
        for name, (dx, dy) in STEPS.items():
            nx, ny = x + dx, y + dy
            if 0 <= ny < len(land) and 0 <= nx < len(land[0]) and land[ny][nx] and (nx, ny) not in came:
                came[(nx, ny)] = (cell, name)
                queue.append((nx, ny))
    return None, start


def main():
    folder, png = sys.argv[1], sys.argv[2]
    land, objects = load(folder)
    here = next((i, i) for i in range(len(land)) if land[i][i])
    cells = {(x, y): o for y, row in enumerate(objects) for x, o in enumerate(row) if o and o not in FIXED}
    lines = ["2 key %d" % KEY["escape"], "%d char 32" % TITLE, "%d key %d" % (TITLE + 4, KEY["enter"])]
    frame = TITLE + 10
    for _ in range(TAKES):
        lasting = {c for c, o in cells.items() if o not in FRUIT}
        steps, here = path_to_nearest(land, here, lasting or set(cells))
        if steps is None:
            break
        for step in steps + ["take"]:
            lines.append("%d key %d" % (frame, KEY[step]))
            frame += 2
        cells.pop(here, None)
    # Saved while the message of the last take still shows.
    lines += ["%d save %s" % (frame, png), "%d key %d" % (frame + 2, KEY["escape"])]
    print("\n".join(lines))


if __name__ == "__main__":
    main()
