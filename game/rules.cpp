// Placeholder until the object rules land.
#include "game/player.h"

int TPlayer::action() { return 0; }
