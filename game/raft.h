// The raft blank, the provisions and the win.
#pragma once
#include <cstdint>

void addPlankPair();
void checkProvisions(int sailHintMs);
void checkRaft();
extern int64_t lastRaftCheck;
