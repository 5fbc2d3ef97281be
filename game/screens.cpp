// Placeholder until the screens land.
#include "game/screens.h"

#include "game/game.h"
#include "platform/system.h"

void newGame() {
    critterList.clear();
    karte = TKarte::loadPNG(mapFile);
    placeAtStart();
    gameState = STATETITLEMENU;
}
void titleMenu() { gameState = STATEPLAY; }
void showDeathScreen(int) { gameState = STATEQUIT; }
void showSuccess() { plat::exitProcess(0); }
