// Placeholder until the background stream lands.
#include "game/stream.h"

void startStream() {}
int freeAudio() { return 1; }
