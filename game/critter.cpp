// Placeholder until the critters land.
#include "game/critter.h"

std::list<TCritter> critterList;

void TCritter::load(const std::string&) {}
void TCritter::Create(int) {}
void TCritter::Update() {}
void TCritter::Render(int, int) {}
long long TCritter::parseCount(const std::string&) { return 0; }
