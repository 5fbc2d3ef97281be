// The scenes the benchmarks measure, set up through the real game and editor
// code on the headless platform, and the list of draws each frame makes,
// derived from the real state so the baselines draw the same frame.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bare_canvas.h"

namespace bench {

// The files the game loads at start-up, spelt as the game spells them.
struct StartUpFiles {
    std::vector<std::string> pictures, sounds;
    std::string font, objectMap, critters;
};
StartUpFiles startUpFiles();

// Makes the shipped data tree the working directory, after checking that
// every file the benchmarks load is there (found through the case
// resolver). False with the missing file named.
bool enterShippedTree(const std::string& dir, std::string& error);
// The file a name opens, through the case resolver.
std::string resolved(const std::string& name);

// The seed of the critter placement, for the windowed game too.
constexpr uint64_t kSceneSeed = 1;

// The game in play on the default map, the castaway on its start cell and
// the critters of the map's critter file placed from kSceneSeed, reached
// through the real start-up, new-game and title-menu code.
void enterPlay();
// What one play frame draws in the current state (play only).
DrawList playDraws();

// The editor on the default terrain picture with every cell painted by
// paintedCell and the pointer in the middle of the window.
void enterEditor();
DrawList editorDraws();
// The kind the benchmarks paint into cell (x, y).
uint8_t paintedCell(int x, int y);
// The object map file of a grid painted so, offset y * 64 + x.
std::string paintedObjectMap();

// The shares (0..1) of pixels of two ARGB frames of 640 x 480, drawn by
// `list`, whose colour channels differ by at most `tolerance`: apart, the
// pixels that a scaled picture draws last, and the others.
struct Agreement {
    double unscaled = 1, scaled = 1;
};
Agreement frameAgreement(const uint32_t* a, const uint32_t* b, int pitchB, int tolerance, const DrawList& list);

// Says what the frame draws and how far the project's frame agrees with the
// baseline's; raises when they do not show the same frame, since the
// figures would then compare different work.
void checkSameFrame(const std::string& what, const uint32_t* project, const uint32_t* bare, int barePitch,
                    const DrawList& list);

}  // namespace bench
