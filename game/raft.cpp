// The raft blank, the provisions and the win.
#include "game/raft.h"

#include <climits>

#include "game/karte.h"
#include "game/message.h"
#include "game/player.h"
#include "game/state.h"
#include "platform/system.h"
#include "world/objekt.h"

int64_t lastRaftCheck = 0;

namespace {

constexpr int kRaftCheckMs = 3000;
constexpr int kEnoughFood = 6;

// A raft blank counts as finished from the third plank pair on.
bool finishedRaft(int object, int pairs) { return object == FLOSSROHLING && pairs > 2; }

int foodPoints(int kind) {
    if (kind == BRATEN || kind == KOKOSNUSS) return 2;
    if (kind == FLEISCH || kind == BEEREN) return 1;
    return 0;
}

// The castaway can die or quit in the frame; only a living castaway in play
// or in a choice overlay may win.
bool mayWin() {
    return gameState == STATEPLAY || gameState == STATECHOOSEUSE ||
           gameState == STATECHOOSECOMBINE || gameState == STATECHOOSEDROP;
}

}  // namespace

void addPlankPair() {
    TPlayer& p = *player;
    if (p.combine1slot >= 0 && p.combine1slot < 10) p.inventory[p.combine1slot] = 0;
    if (p.combine2slot >= 0 && p.combine2slot < 10) p.inventory[p.combine2slot] = 0;
    karte->at(p.x, p.y, LAYEROBJECT) = FLOSSROHLING;
    // The layer may hold an old clock stamp; it counts on from there.
    int& pairs = karte->at(p.x, p.y, LAYERTIMER);
    if (pairs < INT_MAX) pairs += 1;
    if (pairs > 2) checkProvisions(500);
}

void checkProvisions(int sailHintMs) {
    bool sail = false, bag = false, enoughFood = false;
    int food = 0;
    for (int kind : player->inventory) {
        if (kind == SEGEL) sail = true;
        if (kind == LEDERBEUTEL) bag = true;
        food += foodPoints(kind);
        if (food >= kEnoughFood) enoughFood = true;
    }
    if (sail && bag && enoughFood) {
        gameState = STATESUCCESS;
        Tmessage::add("YEHAAAAAAA!!!!", 3000);
        return;
    }
    if (!sail) Tmessage::add("Mir fehlt noch ein brauchbares Segel.", sailHintMs);
    if (!bag) Tmessage::add("Oha, ich muss irgendwie Wasser auf die Reise mitnehmen.", 3000);
    if (!enoughFood)
        Tmessage::add("Ohne eine ganze Ladung Nahrungsmittel werde ich verhungern.", 3000);
}

void checkRaft() {
    if (lastRaftCheck + kRaftCheckMs >= plat::millis()) return;
    lastRaftCheck = plat::millis();  // a steady pace, wherever the castaway stands
    if (!mayWin()) return;
    const TPlayer& p = *player;
    if (!finishedRaft(karte->at(p.x, p.y, LAYEROBJECT), karte->at(p.x, p.y, LAYERTIMER))) return;
    checkProvisions(3000);
}
