// Placeholder until the raft lands.
#include "game/raft.h"

int64_t lastRaftCheck = 0;

void addPlankPair() {}
void checkProvisions(int) {}
void checkRaft() {}
