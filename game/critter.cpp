/*
 * Keeps the global list of critters and runs them. load reads two counts, apes then lizards, from
 * the map's critter file; Create puts each critter on a random land cell; Update moves every
 * critter one random step and lets it act; Render draws them relative to the view. An act can
 * remove any critter in the middle of a walk, so Update walks through Walk, whose remove keeps the
 * next position valid. Placement and acts read karte and player, so both must exist first, and
 * plat::randomInt makes the placement follow the seed.
 */
#include "game/critter.h"

#include <algorithm>

#include "game/karte.h"
#include "game/message.h"
#include "game/player.h"
#include "game/state.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/system.h"
#include "world/objekt.h"

std::list<TCritter> critterList;

namespace {

using CritterIt = std::list<TCritter>::iterator;

// Walking critterList while critters act: an act may remove the current
// critter or any other. Removing through the walk keeps `next` on a critter
// that is still in the list, so nothing removed is visited and nothing left
// is skipped.
struct Walk {
    // The critter the walk visits next.
    CritterIt next;

    // Erasing from a std::list invalidates only the erased element's iterator, so next is moved
    // past the victim before the erase.
    void remove(CritterIt victim) {
        if (victim == next) ++next;
        critterList.erase(victim);
    }
};

bool onCastaway(const TCritter& c) { return c.x == player->x && c.y == player->y; }

// ---- the critter file ------------------------------------------------------

int digitValue(char ch, int base) {
    // Returns -1 for a non-digit or for a digit too large for the base: 'a' gives 10, which is not
    // below 10, and '2' is refused in base 2.
    int d = -1;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    return d < base ? d : -1;
}

// Reads one line, capped at kLineBytes. A negative count passes unchanged and creates nothing,
// because the loops in load do not run.
long long readCount(plat::InFile& file, const std::string& path) {
    std::string line;
    file.readLine(line, TCritter::kLineBytes);
    long long n = TCritter::parseCount(line);
    // An absurd count would exhaust memory and make every step crawl.
    if (n > TCritter::kMaxCount) {
        plat::debugLog(path + ": " + std::to_string(n) + " critters cut to " + std::to_string(TCritter::kMaxCount));
        n = TCritter::kMaxCount;
    }
    return n;
}

// ---- placement -------------------------------------------------------------

constexpr int kPlaceRange = 63;  // columns and rows 1 to 63; 0 never gets a critter

// The cell must be on the map and above TILESEA in ground kind. It must also share neither the
// castaway's column nor his row, not merely avoid his cell.
bool placeable(int c, int r) {
    if (!karte->inside(c, r)) return false;
    return karte->at(c, r, LAYERGROUND) > TILESEA && c != player->x && r != player->y;
}

// Scans the same 1..63 square that Create draws from, so a true result means the drawing loop can
// succeed.
bool anyPlaceable() {
    for (int c = 1; c <= kPlaceRange; ++c)
        for (int r = 1; r <= kPlaceRange; ++r)
            if (placeable(c, r)) return true;
    return false;
}

// ---- one step --------------------------------------------------------------

struct Offset {
    int dx, dy;
};
// Indexed by the move roll; 5 stays.
constexpr Offset kMoves[10] = {{0, 0}, {0, -1}, {0, 1},  {-1, 0}, {1, 0},
                              {0, 0}, {1, 1},  {-1, -1}, {-1, 1}, {1, -1}};

// Given kMoves, rolls 1 to 4 are straight steps, 5 is a stay and 6 to 9 are diagonals, so only
// apes, rolling up to 9, can step diagonally. A step into the sea or off the map is dropped and
// the critter stays put.
void moveRandomly(TCritter& c) {
    int d = plat::randomInt(c.typ == TCritter::APE ? 9 : 5);
    if (d < 1 || d > 9) d = 5;
    const int tx = c.x + kMoves[d].dx, ty = c.y + kMoves[d].dy;
    if (karte->inside(tx, ty) && karte->at(tx, ty, LAYERGROUND) != TILESEA) {
        c.x = tx;
        c.y = ty;
    }
}

// Without an axe only a taunt appears. With one, a roll below 60 misses, 60 to 89 leaves meat and
// 90 upward leaves fur. The spoil overwrites the ape's cell object, and the ape is removed through
// the walk.
void hunt(CritterIt ape, Walk& walk) {
    if (!player->carries(AXT)) {
        Tmessage::add("Warte nur, ich besorg mir eine Klinge!", 1000);
        return;
    }
    playEffect(sndHit);
    const int r = plat::randomInt(100);
    if (r < 60) {
        Tmessage::add("Diese Viecher sind verdammt flink!", 1000);
        return;
    }
    const bool meat = r < 90;
    Tmessage::add(meat ? "Ha! Lecker Affenbraten wird's geben." : "Das ist mal ein schoenes Fell.", 1000);
    karte->at(ape->x, ape->y, LAYEROBJECT) = meat ? FLEISCH : AFFENFELL;
    walk.remove(ape);
}

void apeActs(CritterIt ape, Walk& walk) {
    // The reference is taken after the move, so the ape eats berries or a coconut on the cell it
    // stepped onto.
    int& object = karte->at(ape->x, ape->y, LAYEROBJECT);
    if (object == BEEREN || object == KOKOSNUSS) object = 0;
    // An ape in a palm restarts the hammer's cool-down.
    if (object == PALME) karte->at(ape->x, ape->y, LAYERTIMER) = static_cast<int>(plat::millis());
    if (onCastaway(*ape)) hunt(ape, walk);
}

void lizardActs(CritterIt lizard, Walk& walk) {
    // it is advanced before any removal, so erasing other never invalidates the loop. Removing
    // through walk keeps Update from visiting an eaten ape.
    for (CritterIt it = critterList.begin(); it != critterList.end();) {
        CritterIt other = it++;
        if (other->typ == TCritter::APE && other->x == lizard->x && other->y == lizard->y) walk.remove(other);
    }
    // On rock, a roll of 2 or less drops a stone, overwriting the cell's object.
    if (karte->at(lizard->x, lizard->y, LAYERGROUND) == TILEROCK && plat::randomInt(100) <= 2)
        karte->at(lizard->x, lizard->y, LAYEROBJECT) = STEINBROCKEN;
    if (onCastaway(*lizard)) {
        Tmessage::add("AAAARGH!", 3000);
        gameState = STATEDEADWARAN;
    }
}

}  // namespace

// Skips blanks, reads an optional sign, then '$' for hex or '%' for binary, and stops at the first
// non-digit. "$1F" gives 31, "  -5x" gives -5 and an empty line gives 0. value never exceeds 2^31,
// so value * base cannot overflow 64 bits.
long long TCritter::parseCount(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    int base = 10;
    if (i < line.size() && line[i] == '$') {
        base = 16;
        ++i;
    } else if (i < line.size() && line[i] == '%') {
        base = 2;
        ++i;
    }
    // A count is a 32-bit Int: beyond its range it sticks at the limit
    // instead of wrapping round to a small or negative number.
    const unsigned long long limit = negative ? 2147483648ull : 2147483647ull;
    unsigned long long value = 0;
    for (; i < line.size(); ++i) {
        const int d = digitValue(line[i], base);
        if (d < 0) break;
        value = std::min(limit, value * base + d);
    }
    return negative ? -static_cast<long long>(value) : static_cast<long long>(value);
}

// The critter file is named after the map picture, and a missing one raises. The file is closed
// before any critter is created. Apes are created before lizards, which fixes the order of the
// random draws.
void TCritter::load(const std::string& picturePath) {
    const std::string path = mapName(picturePath, ".critter");
    auto file = plat::InFile::open(path);
    if (!file) plat::raise(MapCheck{MapCheck::CritterFileMissing, path, "", 0}.errorText());
    const long long apes = readCount(*file, path);
    const long long lizards = readCount(*file, path);
    file.reset();
    for (long long i = 0; i < apes; ++i) Create(APE);
    for (long long i = 0; i < lizards; ++i) Create(WARAN);
}

// Drawing repeats until it lands on a placeable cell.
void TCritter::Create(int typ) {
    // Drawing until a cell fits would never end on a map without one.
    if (!anyPlaceable()) {
        plat::debugLog("no cell for a critter of kind " + std::to_string(typ) + "; none created");
        return;
    }
    TCritter critter;
    critter.typ = typ;
    for (;;) {
        const int c = plat::randomInt(kPlaceRange);
        const int r = plat::randomInt(kPlaceRange);
        if (placeable(c, r)) {
            critter.x = c;
            critter.y = r;
            break;
        }
    }
    critterList.push_back(critter);
}

// current is taken and next advanced before the act, so removing current leaves next valid;
// removals of other critters go through walk.
void TCritter::Update() {
    Walk walk{critterList.begin()};
    while (walk.next != critterList.end()) {
        CritterIt current = walk.next++;
        moveRandomly(*current);
        if (current->typ == APE) apeActs(current, walk);
        else lizardActs(current, walk);
    }
}

// Every critter is drawn, even off the view, with the same origin adjustment the map uses.
void TCritter::Render(int cx, int cy) {
    viewOrigin(*karte, cx, cy);
    for (const TCritter& c : critterList) plat::drawPicture(imgBeings, (c.x - cx) * 32, (c.y - cy) * 32, c.typ);
}
