// castaway: the game's entry point.
#include "game/game.h"
#include "platform/system.h"

int main() { return plat::runProgram(gameMain); }
