// Placeholder until the intro lands.
#include "game/intro.h"

void playIntro() {}
