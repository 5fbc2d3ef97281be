#!/usr/bin/env python3
"""Checks the shipped default island (assets/map) against what the game
needs from it: the file formats, a start cell on the island, every object
reachable and off the rock, enough of every material, a free beach for the
raft, the pond near the work area, a gathering round that thirst allows
without drinking, and food along the way: palms and bushes by the raft
beach and the pond, fruit by the materials, and fruit within a short
detour of the round that feeds it with room to spare.

    python3 tools/check_island.py [assets/map]
"""
import heapq
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import island as I  # noqa: E402
import pngio  # noqa: E402

NEEDED = {  # kind: (least number on the map, how many one winning round uses)
    I.STONE: (8, 1), I.DRIFTWOOD: (6, 3), I.FLINT: (2, 1), I.IRON_ORE: (2, 1),
    I.SLATE: (2, 1), I.PALM: (14, 6), I.FERNS: (8, 4), I.APE_FUR: (3, 2),
    I.COCONUT: (6, 3), I.BERRIES: (4, 0), I.BUSH: (4, 0),
}
STEP_THIRST = {I.WATER: 1, I.SAND: 1, I.ROCK: 3, I.GRASS: 1}  # water not drunk: worst case
STEP_HUNGER = {I.WATER: 3, I.SAND: 2, I.ROCK: 6, I.GRASS: 1}
THIRST_LIMIT = 180
POND_STEPS = 10
FOOD = {I.COCONUT: (50, 2), I.BERRIES: (20, 1)}  # hunger it takes away, food points on the raft
VOYAGE_POINTS = 6
DETOUR = 4  # the hunger a step aside for fruit may cost
GROVE = 8  # the hunger from the raft beach or the pond within which palms and bushes count
GROVE_LEAST = {"raft beach": 4, "pond": 8}
# The fruit within a detour of the round must feed it twice over and carry
# the voyage's food three times: the apes eat some, and drinking and the
# castaway's own detours cost more than the round.
ROUND_FEEDS = 2
ROUND_CARRIES = 3

LETTER = {kind: ch for ch, kind in I.OBJECT_CHARS.items()}

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
    return ok


def load(folder):
    width, height, channels, rows, chunks = pngio.read(os.path.join(folder, "map.png"))
    check((width, height) == (64, 64), "map.png is %dx%d, not 64x64" % (width, height))
    check(channels == 3, "map.png must be 8-bit RGB without alpha")
    check(set(chunks) == {b"IHDR", b"IDAT", b"IEND"}, "map.png carries extra chunks %s" % chunks)
    by_rgb = {rgb: kind for kind, rgb in I.TERRAIN_RGB.items()}
    stray = {px for row in rows for px in row} - set(by_rgb)
    check(not stray, "map.png has colours other than the five grounds: %s" % sorted(stray)[:5])
    ground = [[by_rgb.get(px, I.SEA) for px in row] for row in rows]
    with open(os.path.join(folder, "map.map"), "rb") as f:
        objects_raw = f.read()
    check(len(objects_raw) == 4096, "map.map has %d bytes, not 4096" % len(objects_raw))
    objects = [[objects_raw[y * 64 + x] if y * 64 + x < len(objects_raw) else 0
                for x in range(64)] for y in range(64)]
    check(all(0 <= o <= 23 for o in objects_raw), "map.map holds ids above 23")
    with open(os.path.join(folder, "map.critter"), "rb") as f:
        critters = f.read()
    lines = critters.split(b"\n")
    check(len(lines) >= 2 and lines[0].isdigit() and lines[1].isdigit(),
          "map.critter must be two lines of plain numbers, got %r" % critters)
    return ground, objects


def neighbours(x, y):
    for dx, dy in ((0, -1), (0, 1), (-1, 0), (1, 0)):
        if 0 <= x + dx < 64 and 0 <= y + dy < 64:
            yield x + dx, y + dy


def thirst_from(ground, start):
    """Least thirst to reach every land cell from start (Dijkstra)."""
    return cost_from(ground, [start], STEP_THIRST)


def hunger_from(ground, starts):
    """Least hunger to reach every land cell from the nearest start."""
    return cost_from(ground, starts, STEP_HUNGER)


def cost_from(ground, starts, step_cost):
    """Least cost by step_cost to reach every land cell (Dijkstra)."""
    best = {s: 0 for s in starts}
    queue = [(0, s) for s in starts]
    while queue:
        cost, (x, y) = heapq.heappop(queue)
        if cost > best[(x, y)]:
            continue
        for nx, ny in neighbours(x, y):
            g = ground[ny][nx]
            if g == I.SEA:
                continue
            c = cost + step_cost[g]
            if c < best.get((nx, ny), 1 << 30):
                best[(nx, ny)] = c
                heapq.heappush(queue, (c, (nx, ny)))
    return best


def start_cell(ground):
    return next(((i, i) for i in range(64) if ground[i][i] != I.SEA), None)


def free_beaches(ground, objects):
    """Top-left corners of 3x3 blocks of empty sand."""
    return [(x, y) for y in range(62) for x in range(62)
            if all(ground[y + j][x + i] == I.SAND and objects[y + j][x + i] == 0
                   for i in range(3) for j in range(3))]


def gathering_round(ground, cells_by_kind, start, beach):
    """Greedy round from the start over what one winning game uses, ending
    on the beach: its thirst without a single drink, and its stops."""
    todo = []
    for kind, (_, used) in NEEDED.items():
        near = thirst_from(ground, start)
        todo += sorted(cells_by_kind.get(kind, []), key=lambda c: near.get(c, 1 << 30))[:used]
    here, total, stops = start, 0, []
    while todo:
        dist = thirst_from(ground, here)
        nxt = min(todo, key=lambda c: dist.get(c, 1 << 30))
        total += dist.get(nxt, 1 << 30) + 1  # taking costs one more
        todo.remove(nxt)
        stops.append(nxt)
        here = nxt
    return total + thirst_from(ground, here).get(beach, 1 << 30), stops


def round_hunger(ground, start, stops, beach):
    """The hunger of walking the round's stops in order, taking at each."""
    here, total = start, 0
    for stop in stops + [beach]:
        total += hunger_from(ground, [here]).get(stop, 1 << 30) + (stop != beach)
        here = stop
    return total


def check_food(ground, objects, cells_by_kind, start, stops, beach):
    fruit = [c for kind in FOOD for c in cells_by_kind.get(kind, [])]
    bearing = cells_by_kind.get(I.PALM, []) + cells_by_kind.get(I.BUSH, [])
    water = [(x, y) for y in range(64) for x in range(64) if ground[y][x] == I.WATER]
    for place, cells in (("raft beach", [beach]), ("pond", water)):
        near = hunger_from(ground, cells)
        have = sum(1 for c in bearing if near.get(c, 1 << 30) <= GROVE)
        check(have >= GROVE_LEAST[place], "only %d palms and bushes near the %s, want %d"
              % (have, place, GROVE_LEAST[place]))
    along = set()
    for stop in stops:
        near = hunger_from(ground, [stop])
        close = {c for c in fruit if near.get(c, 1 << 30) <= DETOUR}
        kind = objects[stop[1]][stop[0]]
        if kind not in FOOD and kind != I.PALM:  # a material
            check(close, "no fruit within %d hunger of the %s at %s" % (DETOUR, LETTER[kind], stop))
        along |= close
    hunger = round_hunger(ground, start, stops, beach)
    feeds = sum(FOOD[objects[y][x]][0] for x, y in along)
    points = sum(FOOD[objects[y][x]][1] for x, y in along)
    check(feeds >= ROUND_FEEDS * hunger, "the fruit along the round takes away %d hunger, "
          "the round costs %d" % (feeds, hunger))
    check(points >= ROUND_CARRIES * VOYAGE_POINTS, "the fruit along the round makes %d food "
          "points, want %d" % (points, ROUND_CARRIES * VOYAGE_POINTS))
    return hunger, feeds


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(HERE), "assets", "map")
    ground, objects = load(folder)
    start = start_cell(ground)
    if not check(start is not None, "no land on the diagonal: no start cell"):
        return report()
    reach = thirst_from(ground, start)
    land = sum(1 for row in ground for g in row if g != I.SEA)
    check(len(reach) > land * 0.9, "the start %s lies on a small islet (%d of %d land cells)"
          % (start, len(reach), land))

    cells_by_kind = {}
    for y in range(64):
        for x in range(64):
            o = objects[y][x]
            if not o:
                continue
            cells_by_kind.setdefault(o, []).append((x, y))
            check(ground[y][x] != I.ROCK, "object %d lies on rock at (%d, %d)" % (o, x, y))
            check((x, y) in reach, "object %d at (%d, %d) cannot be reached" % (o, x, y))

    for kind, (least, _) in NEEDED.items():
        have = len(cells_by_kind.get(kind, []))
        check(have >= least, "only %d of kind %d, want %d" % (have, kind, least))
    good_palms = [(x, y) for x, y in cells_by_kind.get(I.PALM, []) if ground[y][x] == I.GRASS
                  and sum(1 for dx in (-1, 0, 1) for dy in (-1, 0, 1) if (dx or dy)
                          and ground[y + dy][x + dx] != I.SEA and objects[y + dy][x + dx] == 0) >= 6]
    check(len(good_palms) >= NEEDED[I.PALM][0], "only %d palms on grass with free neighbours"
          % len(good_palms))

    beaches = [b for b in free_beaches(ground, objects) if (b[0] + 1, b[1] + 1) in reach]
    if not check(beaches, "no reachable 3x3 beach of empty sand for the raft"):
        return report()
    water = [c for c in reach if ground[c[1]][c[0]] == I.WATER]
    check(water, "no fresh water reachable")
    beach = min(beaches, key=lambda b: reach[(b[0] + 1, b[1] + 1)])
    centre = (beach[0] + 1, beach[1] + 1)
    from_beach = thirst_from(ground, centre)
    pond = min((from_beach[c] for c in water), default=1 << 30)
    check(pond <= POND_STEPS, "the pond is %d steps from the raft beach %s" % (pond, centre))
    round_thirst, stops = gathering_round(ground, cells_by_kind, start, centre)
    check(round_thirst < THIRST_LIMIT * 0.8, "a gathering round costs %d thirst" % round_thirst)
    hunger, feeds = check_food(ground, objects, cells_by_kind, start, stops, centre)
    print("start %s, raft beach %s, pond %d steps away, gathering round %d thirst and %d hunger, "
          "fruit along it for %d" % (start, centre, pond, round_thirst, hunger, feeds))
    return report()


def report():
    for f in failures:
        print("FAIL:", f)
    print("default island: %s" % ("ok" if not failures else "%d problems" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
