// The object rules: what the castaway's orders of a frame do to its
// inventory, its cell, hunger and the game state.
#include <string>

#include "game/karte.h"
#include "game/message.h"
#include "game/player.h"
#include "game/raft.h"
#include "game/state.h"
#include "platform/system.h"
#include "world/objekt.h"

namespace {

constexpr int kCoolDownMs = 10000;

int& cellObject(const TPlayer& p) { return karte->at(p.x, p.y, LAYEROBJECT); }
int& cellTimer(const TPlayer& p) { return karte->at(p.x, p.y, LAYERTIMER); }

// Pick slots come from the choice input; a slot outside the bar is ignored
// rather than written past the inventory.
void setSlot(TPlayer& p, int slot, int kind) {
    if (slot >= 0 && slot < 10) p.inventory[slot] = kind;
}

void clearPick(TPlayer& p) {
    p.combine1 = 0;
    p.combine1slot = -1;
}

void clearPicks(TPlayer& p) {
    clearPick(p);
    p.combine2 = 0;
    p.combine2slot = -1;
}

// A cool-down stamp passes when it lies more than ten seconds back.
bool coolDownOver(int stamp) { return stamp < plat::millis() - kCoolDownMs; }

// A prompt opens its choice overlay; a castaway the lizard has just killed
// stays dead, because nothing would test that death again.
void openChoice(int state, const char* prompt) {
    if (gameState == STATEDEADWARAN) return;
    gameState = state;
    Tmessage::add(prompt, 2000);
}

// --- take and the prompts ------------------------------------------------

void take(TPlayer& p) {
    int o = cellObject(p);
    for (int& slot : p.inventory) {
        if (slot == 0 && TObjekt::isCollectable(o)) {
            slot = o;
            cellObject(p) = 0;
            Tmessage::add("Habe " + TObjekt::getName(o) + " genommen!", 1000);
            playEffect(sndChose);
            p.hunger += 1;
            p.durst += 1;
            return;
        }
    }
    Tmessage::add("Ich kann das nicht nehmen!", 1000);
}

void combinePrompt() {
    openChoice(STATECHOOSECOMBINE, "Waehle zwei Objekte mit Enter aus, um zu kombinieren.");
}

void dropPrompt(TPlayer& p) {
    if (cellObject(p) != 0) {
        p.order = TPlayer::NOORDER;  // cancels the rest of this frame's orders
        return;
    }
    openChoice(STATECHOOSEDROP, "Waehle ein Objekt mit Enter aus um es abzulegen");
}

void usePrompt() { openChoice(STATECHOOSEUSE, "Enter um ein Objekt zu benutzen"); }

void drop(TPlayer& p) {
    cellObject(p) = p.combine1;  // replaces whatever came onto the cell meanwhile
    setSlot(p, p.combine1slot, 0);
    clearPick(p);
}

// --- breaking stone with the hammer --------------------------------------

struct StoneOutcome {
    int kind;  // what the stone becomes; 0 when it shatters
    const char* message;
};

StoneOutcome strikeStone(int roll) {
    if (roll < 10) return {0, "Oweh! Das war zu dolle!"};
    if (roll < 20) return {FEUERSTEIN, "Da fliegen ja voll die Funken!"};
    if (roll < 40) return {SCHIEFER, "Hm... Sehr scharfe Kanten hat dieses Gestein."};
    if (roll < 65) return {EISENERZ, "Dieses Glitzern... ich denke das ist Eisenerz."};
    return {STEINBROCKEN, "Stein bleibt Stein, auch wenn man ihn verdrischt."};
}

// --- combination ---------------------------------------------------------

struct Recipe {
    int a, b;          // the pair, matched in either order
    int first, second; // what the first and the second pick's slots become
    bool fireplace;    // lays a fireplace on the castaway's cell
};

const Recipe kRecipes[] = {
    {STEINBROCKEN, TREIBHOLZ, HAMMER, 0, false},
    {FEUERSTEIN, TREIBHOLZ, 0, 0, true},
    {SCHIEFER, TREIBHOLZ, AXT, 0, false},
    {AFFENFELL, AFFENFELL, LEDERBEUTEL, 0, false},
    {FARNE, FARNE, SEGELSTUECK, 0, false},
    {SEGELSTUECK, SEGELSTUECK, SEGEL, 0, false},
    {HAMMER, EISEN, HAMMER, SAEGE, false},
};

bool isPair(const TPlayer& p, int a, int b) {
    return (p.combine1 == a && p.combine2 == b) || (p.combine1 == b && p.combine2 == a);
}

void applyRecipe(TPlayer& p, const Recipe& r) {
    setSlot(p, p.combine1slot, r.first);
    setSlot(p, p.combine2slot, r.second);
    if (r.fireplace) cellObject(p) = FEUERSTELLE;
}

void hammerOnStonePick(TPlayer& p) {
    StoneOutcome out = strikeStone(plat::randomInt(100));
    setSlot(p, p.combine1slot, HAMMER);
    setSlot(p, p.combine2slot, out.kind);
    Tmessage::add(out.message, 1000);
}

// The pairs are all different, so at most one rule acts.
void runCombinationRules(TPlayer& p) {
    for (const Recipe& r : kRecipes) {
        if (isPair(p, r.a, r.b)) return applyRecipe(p, r);
    }
    if (isPair(p, HAMMER, STEINBROCKEN)) return hammerOnStonePick(p);
    if (isPair(p, PLANKE, PLANKE) && karte->at(p.x, p.y, LAYERGROUND) == TILESAND)
        addPlankPair();
}

void combine(TPlayer& p) {
    playEffect(sndConfirm);  // also when no rule matches
    runCombinationRules(p);
    clearPicks(p);
}

// --- use -----------------------------------------------------------------

void hammerOnPalm(TPlayer& p) {
    int roll = plat::randomInt(100);
    if (roll < 60 && coolDownOver(cellTimer(p))) {
        if (placeFruitNear(p.x, p.y, KOKOSNUSS)) {
            cellTimer(p) = static_cast<int>(plat::millis());
            Tmessage::add("Hey, da kommt ne Kokosnuss runter!", 1000);
        }
        return;
    }
    Tmessage::add("Das war wohl leider nix.", 1000);
}

void hammerOnStone(TPlayer& p) {
    if (!coolDownOver(cellTimer(p))) return;
    StoneOutcome out = strikeStone(plat::randomInt(100));
    cellObject(p) = out.kind;
    if (out.kind == STEINBROCKEN) cellTimer(p) = static_cast<int>(plat::millis());
    Tmessage::add(out.message, 1000);
}

// The hammer is never used up and keeps its pick.
void useHammer(TPlayer& p, int o) {
    if (o == PALME)
        hammerOnPalm(p);
    else if (o == STEINBROCKEN)
        hammerOnStone(p);
    else if (o == BEERENSTRAUCH)
        Tmessage::add("*RASCHEL*", 500);
}

// Turns the used object into another kind in its slot and ends the pick.
void transform(TPlayer& p, int kind, const char* message) {
    if (message) Tmessage::add(message, 1000);
    setSlot(p, p.combine1slot, kind);
    clearPick(p);
}

void eat(TPlayer& p) {
    p.hunger -= TObjekt::getData(p.combine1);
    if (p.hunger < 0) p.hunger = 0;
    setSlot(p, p.combine1slot, 0);
    clearPick(p);
}

void use(TPlayer& p) {
    playEffect(sndConfirm);
    int o = cellObject(p);
    if (p.combine1 == HAMMER) useHammer(p, o);
    if (p.combine1 == EISENERZ && o == FEUERSTELLE)
        transform(p, EISEN, "Es schmilzt! Das gibt einen guten Rohling.");
    if (p.combine1 == SAEGE && o == PALME) {
        cellObject(p) = PLANKE;
        clearPick(p);
    }
    if (p.combine1 == FLEISCH && o == FEUERSTELLE)
        transform(p, BRATEN, "Mjam! Eines Gaumard wuerdig!");
    if (p.combine1 == BRATEN && o == FEUERSTELLE)
        transform(p, 0, "Oh no! Den hat es zu Asche geroestet.");
    if (TObjekt::isEdible(p.combine1)) eat(p);
}

}  // namespace

int TPlayer::action() {
    if (order & DOACTIONTAKE) take(*this);
    if (order & DOACTIONCOMBINE) combinePrompt();
    if (order & DOACTIONDROP) dropPrompt(*this);
    if (order & DOACTIONDROPRUN) drop(*this);
    if (order & DOACTIONCOMBINERUN) combine(*this);
    if (order & DOACTIONUSE) usePrompt();
    if (order & DOACTIONUSERUN) use(*this);
    return 0;
}
