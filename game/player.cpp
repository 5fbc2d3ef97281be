// Placeholder until the castaway lands.
#include "game/player.h"

#include "game/game.h"
#include "platform/input.h"
#include "platform/system.h"

TPlayer::TPlayer() : lastspawn(plat::millis()) {}

int TPlayer::In() {
    order = NOORDER;
    if (gameState == STATEPLAY && plat::keyHits(plat::KEY_ESCAPE)) gameState = STATEQUIT;
    return 0;
}
int TPlayer::SetPos(int c, int r) {
    x = c;
    y = r;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x >= karte->sizex) x = karte->sizex - 1;
    if (y >= karte->sizey) y = karte->sizey - 1;
    return 0;
}
int TPlayer::move() { return 0; }
int TPlayer::spawn() { return 0; }
int TPlayer::gethunger() const { return 0; }
int TPlayer::getdurst() const { return 0; }
int TPlayer::Render() const { return 0; }
int TPlayer::renderInventory() const { return 0; }
bool TPlayer::carries(int kind) const {
    for (int k : inventory)
        if (k == kind) return true;
    return false;
}
bool placeFruitNear(int, int, int) { return false; }
