/*
 * Runs the castaway's side of a frame. In clears the order bitmask and fills it from the keys
 * according to gameState; move turns the step bits into steps that cost hunger and thirst by the
 * ground entered, and the object rules read the other bits. The choice overlays keep their picks
 * in combine1, combine2 and their slots, which every play frame clears. move also grows fruit once
 * 30 seconds have passed since the last growth, and the two render methods draw the castaway, its
 * status and its inventory.
 */
#include "game/player.h"

#include <string>

#include "game/critter.h"
#include "game/karte.h"
#include "game/deathscreen.h"
#include "game/state.h"
#include "game/text.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/system.h"
#include "world/objekt.h"

std::unique_ptr<TPlayer> player;

namespace {

constexpr int kSpawnPeriod = 30000;
constexpr int kSpawnRange = 64;  // the scan covers the 64 x 64 cells of a game map
constexpr int kThirstFloorBag = -150;

struct StepCost {
    int hunger;
    int durst;
};

// Per step onto that ground: water costs 3 hunger but takes 10 thirst away, while rock is dearest
// at 6 and 3.
StepCost stepCost(int ground) {
    switch (ground) {
        case TILEWATER: return {3, -10};
        case TILESAND: return {2, 1};
        case TILEROCK: return {6, 3};
        case TILEGRASS: return {1, 1};
        default: return {0, 0};  // sea and unknown kinds cost nothing
    }
}

bool rollBelow(int limit) { return plat::randomInt(100) < limit; }

// Where a slot, the cursor or a pick is drawn in the bar and the overlay.
int slotCentreX(int slot) { return slot * 64 + 32; }

}  // namespace

// The first fruit growth waits 30 seconds from construction.
TPlayer::TPlayer() : lastspawn(plat::millis()) {}

// Clamps into the map, so karte must exist; (-3, 70) on a 64-cell map becomes (0, 63).
int TPlayer::SetPos(int c, int r) {
    x = c;
    y = r;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x >= karte->sizex) x = karte->sizex - 1;
    if (y >= karte->sizey) y = karte->sizey - 1;
    return 0;
}

// Walks (0, 0), (1, 1) and on; when every diagonal cell is sea or off the map, the castaway stays
// where it was.
void placeAtStart() {
    for (int i = 0; i < kMapCells; ++i) {
        if (!karte->inside(i, i)) break;
        if (karte->at(i, i, LAYERGROUND) != TILESEA) {
            player->SetPos(i, i);
            return;
        }
    }
}

// Each set bit moves one cell, charges the cost of the cell just entered and updates the critters
// once; north and west from (5, 5) go to (5, 4), then (4, 4), charging both cells.
int TPlayer::move() {
    if (lastspawn + kSpawnPeriod < plat::millis()) spawn();
    // West before east although its bit is the larger: the steps chain in this order.
    const struct {
        int bit, dx, dy;
    } steps[] = {{MOVENORTH, 0, -1}, {MOVESOUTH, 0, 1}, {MOVEWEST, -1, 0}, {MOVEEAST, 1, 0}};
    for (const auto& s : steps) {
        if (!(order & s.bit)) continue;
        x += s.dx;
        y += s.dy;
        hunger += gethunger();
        durst += getdurst();
        TCritter::Update();
        playEffect(sndWalk);
    }
    // Applied after all steps: only the leather bag lets water push thirst below zero, down to
    // -150.
    const int floor = carries(LEDERBEUTEL) ? kThirstFloorBag : 0;
    if (durst < floor) durst = floor;
    return 0;
}

// Each palm, on a roll below 20 of randomInt(100), and each berry bush, on a roll below 60, tries
// one fruit on a neighbour cell.
int TPlayer::spawn() {
    lastspawn = plat::millis();
    for (int i = 0; i < kSpawnRange; ++i)
        for (int j = 0; j < kSpawnRange; ++j) {
            if (!karte->inside(i, j)) continue;
            if (karte->at(i, j, LAYEROBJECT) == PALME && rollBelow(20)) placeFruitNear(i, j, KOKOSNUSS);
            if (karte->at(i, j, LAYEROBJECT) == BEERENSTRAUCH && rollBelow(60)) placeFruitNear(i, j, BEEREN);
        }
    return 0;
}

namespace {
// Steps never leave the map; a cell off it would read as sea, costing nothing.
int groundUnder(const TPlayer& p) { return karte->inside(p.x, p.y) ? karte->at(p.x, p.y, LAYERGROUND) : TILESEA; }
}  // namespace

int TPlayer::gethunger() const { return stepCost(groundUnder(*this)).hunger; }
int TPlayer::getdurst() const { return stepCost(groundUnder(*this)).durst; }

// Tries the 3 x 3 block around (c, r), centre included, column by column; each free cell inside
// the map gets a roll below 30, and the first success takes the fruit, so earlier cells are
// likelier.
bool placeFruitNear(int c, int r, int fruit) {
    for (int i = c - 1; i <= c + 1; ++i)
        for (int j = r - 1; j <= r + 1; ++j) {
            if (!karte->inside(i, j) || karte->at(i, j, LAYEROBJECT) != 0) continue;
            if (rollBelow(30)) {
                karte->at(i, j, LAYEROBJECT) = fruit;
                return true;
            }
        }
    return false;
}

bool TPlayer::carries(int kind) const {
    for (int k : inventory)
        if (k == kind) return true;
    return false;
}

// ---- input ----------------------------------------------------------------

namespace {

// WASD and the arrow keys do the same; a step bit is set only when its target cell is enterable,
// but the facing turns either way, and the last hit key in table order wins.
void readMovementKeys(TPlayer& p) {
    const struct {
        int key, dx, dy, bit, facing;
    } keys[] = {
        {plat::kKeyW, 0, -1, TPlayer::MOVENORTH, 0},     {plat::kKeyS, 0, 1, TPlayer::MOVESOUTH, 180},
        {plat::kKeyA, -1, 0, TPlayer::MOVEWEST, 270},    {plat::kKeyD, 1, 0, TPlayer::MOVEEAST, 90},
        {plat::kKeyUp, 0, -1, TPlayer::MOVENORTH, 0},    {plat::kKeyDown, 0, 1, TPlayer::MOVESOUTH, 180},
        {plat::kKeyLeft, -1, 0, TPlayer::MOVEWEST, 270}, {plat::kKeyRight, 1, 0, TPlayer::MOVEEAST, 90},
    };
    // Every key is asked in every frame, each from the cell the frame began on.
    for (const auto& k : keys) {
        if (!plat::keyHits(k.key)) continue;
        if (karte->isenterable(p.x + k.dx, p.y + k.dy) == 1) p.order |= k.bit;
        p.rotation = k.facing;
    }
}

// Escape is tested last, so a quit overrides a death found in the same frame.
void inPlay(TPlayer& p) {
    p.combine1 = 0;
    p.combine2 = 0;
    p.combine1slot = -1;
    p.combine2slot = -1;
    // Both tests see the values at the start of the frame; the keys are still read.
    if (p.hunger > 300) gameState = STATEDEADHUNGER;
    if (p.durst > 180) gameState = STATEDEADTHIRST;
    readMovementKeys(p);
    p.SetPos(p.x, p.y);  // keeps the castaway inside the map
    if (plat::keyHits(plat::kKeySpace)) p.order |= TPlayer::DOACTIONTAKE;
    if (plat::keyHits(plat::kKeyEnter)) p.order |= TPlayer::DOACTIONUSE;
    if (plat::keyHits(plat::kKeyC)) p.order |= TPlayer::DOACTIONCOMBINE;
    if (plat::keyHits(plat::kKeyF)) p.order |= TPlayer::DOACTIONDROP;
    if (plat::keyHits(plat::kKeyEscape)) gameState = STATEQUIT;
}

// A and D of one frame cancel out, with a click each.
void moveCursor(TPlayer& p) {
    // Wraps within the ten slots: left from slot 0 gives (0 + 9) % 10 = 9.
    if (plat::keyHits(plat::kKeyA) || plat::keyHits(plat::kKeyLeft)) {
        p.chosen = (p.chosen + 9) % 10;
        playEffect(sndChose);
    }
    if (plat::keyHits(plat::kKeyD) || plat::keyHits(plat::kKeyRight)) {
        p.chosen = (p.chosen + 1) % 10;
        playEffect(sndChose);
    }
}

// The use and the drop choice: one pick, then back to play with runBit.
void inChooseOne(TPlayer& p, int runBit) {
    moveCursor(p);
    if (plat::keyHits(plat::kKeyEscape)) {
        plat::flushKeys();
        gameState = STATEPLAY;
    }
    // Asked after Escape, whose flush has already dropped an Enter of the same frame.
    if (plat::keyHits(plat::kKeyEnter)) {
        // A filled slot becomes the pick and replaces the order with runBit; an empty slot returns
        // to play with no order and flushes the keys.
        if (p.inventory[p.chosen] != 0) {
            p.combine1slot = p.chosen;
            p.combine1 = p.inventory[p.chosen];
            p.order = runBit;
            gameState = STATEPLAY;
        } else {
            gameState = STATEPLAY;
            p.order = TPlayer::NOORDER;
            plat::flushKeys();
        }
    }
}

// The first Enter on a filled slot takes the first pick; that same Enter cannot take the second,
// which needs another filled slot, and taking the second pick starts the combination.
void inChooseCombine(TPlayer& p) {
    moveCursor(p);
    if (plat::keyHits(plat::kKeyEscape) || plat::keyHits(plat::kKeyC)) {
        plat::flushKeys();
        p.combine1 = 0;
        p.combine1slot = -1;
        gameState = STATEPLAY;
    }
    if (plat::keyHits(plat::kKeyEnter)) {
        if (p.combine1 == 0 && p.inventory[p.chosen] != 0) {
            p.combine1 = p.inventory[p.chosen];
            p.combine1slot = p.chosen;
        }
        if (p.combine2 == 0 && p.combine1slot != p.chosen && p.inventory[p.chosen] != 0) {
            p.combine2 = p.inventory[p.chosen];
            p.combine2slot = p.chosen;
            p.order = TPlayer::DOACTIONCOMBINERUN;
            gameState = STATEPLAY;
            plat::flushKeys();
        }
    }
}

}  // namespace

// order is cleared first, so every order lasts one frame; the death states only show the death
// screen.
int TPlayer::In() {
    order = NOORDER;
    switch (gameState) {
        case STATEPLAY: inPlay(*this); break;
        case STATECHOOSEUSE: inChooseOne(*this, DOACTIONUSERUN); break;
        case STATECHOOSEDROP: inChooseOne(*this, DOACTIONDROPRUN); break;
        case STATECHOOSECOMBINE: inChooseCombine(*this); break;
        case STATEDEADHUNGER:
        case STATEDEADTHIRST:
        case STATEDEADWARAN: showDeathScreen(gameState); break;
        default: break;
    }
    return 0;
}

// ---- drawing ---------------------------------------------------------------

int TPlayer::Render() const {
    // Uses the same origin as the map's Render (x - 10, y - 8, clamped): at x = 60 on a 64-cell
    // map the origin is 44, so the castaway is drawn 16 cells right, at 512.
    plat::setRotation(rotation);
    int cx = x - 10, cy = y - 8;
    viewOrigin(*karte, cx, cy);
    plat::drawPicture(imgBeings, (x - cx) * 32, (y - cy) * 32, 0);
    plat::setRotation(0);

    plat::setAlpha(0.8);
    plat::setScale(2, 2);
    // The channels fade with the value: hunger 100 tints the icon (255, 155, 155).
    plat::setColor(255, 255 - hunger, 255 - hunger);
    plat::drawPicture(imgFoodState, 550, 40, 0);
    plat::setColor(255, 255 - durst, 255 - durst);
    plat::drawPicture(imgFoodState, 590, 40, 1);

    plat::setColor(255, 255, 255);
    plat::setScale(1, 1);
    plat::setAlpha(0.5);
    plat::setColor(128, 128, 128);
    plat::drawRect(0, 420, 640, 40);

    plat::setColor(255, 255, 255);
    plat::setAlpha(0.6);
    for (int i = 0; i < 10; ++i)
        if (inventory[i] != 0) plat::drawPicture(imgObjects, slotCentreX(i), 440, inventory[i] - 1);
    plat::setAlpha(1);
    return 0;
}

int TPlayer::renderInventory() const {
    if (gameState != STATECHOOSEUSE && gameState != STATECHOOSECOMBINE && gameState != STATECHOOSEDROP) return 0;
    plat::setAlpha(0.5);
    plat::setColor(128, 128, 128);
    plat::drawRect(0, 0, 640, 480);
    plat::setAlpha(0.8);
    plat::drawRect(0, 220, 640, 40);
    plat::setColor(255, 255, 255);
    plat::setAlpha(1);
    for (int i = 0; i < 10; ++i)
        if (inventory[i] != 0) plat::drawPicture(imgObjects, slotCentreX(i), 240, inventory[i] - 1);
    if (combine1 > 0) {
        plat::setColor(0, 255, 0);
        // A green selector marks the first pick; the white one at the cursor is drawn over it.
        plat::drawPicture(imgSelector, slotCentreX(combine1slot), 240);
        plat::setColor(255, 255, 255);
        const std::string picked = "Ausgewaehlt: " + TObjekt::getName(combine1);
        drawCentred(320, picked, 204);
    }
    plat::drawPicture(imgSelector, slotCentreX(chosen), 240);
    plat::drawText(TObjekt::getName(inventory[chosen]), chosen * 64, 260);
    return 0;
}
