// One pass of the game's main loop (headless, manual clock, so without its
// 60 ms sleep) and the start-up's loading work, each against a bare
// baseline measured in the same run:
//   pass:     a loop that only draws as many 32 x 32 frames and clears the frame;
//   start-up: decoding the same PNG files and nothing else.
// Uses the built data tree when it is complete, else writes a small one.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/karte.h"
#include "game/player.h"
#include "game/state.h"
#include "platform/display.h"
#include "platform/picture.h"
#include "platform/system.h"
#include "support/datatree.h"
#include "world/objekt.h"

namespace fs = std::filesystem;

namespace {

const char* const kPictures[] = {"gfx/title_wip.png", "gfx/basetiles2.png", "gfx/objects.png", "gfx/beings.png",
                                 "gfx/selector.png",  "gfx/foodstate.png",  "map/map.png"};

template <class F>
double secondsFor(int reps, F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool treeComplete(const std::string& dir) {
    for (const char* p : kPictures)
        if (!fs::exists(dir + "/" + p)) return false;
    return fs::exists(dir + "/gfx/Adventure.ttf") && fs::exists(dir + "/map/map.map");
}

// The folder the benchmark runs in: the built tree, or a written one.
std::string dataFolder(std::string& scratch) {
    if (treeComplete(DIST_DIR)) return DIST_DIR;
    scratch = (fs::temp_directory_path() / ("wrackholm-bench-" + std::to_string(::getpid()))).string();
    std::string why;
    if (!testing_support::writeDataTree(scratch, true, &why)) {
        std::fprintf(stderr, "cannot write a data tree: %s\n", why.c_str());
        return "";
    }
    return scratch;
}

void startUpLoading() {
    resetGameGlobals();
    plat::setCentreHandle(false);
    loadPlayAssets();
    karte = TKarte::loadPNG(mapFile);
    player = std::make_unique<TPlayer>();
    fillObjectKinds();
    placeAtStart();
}

void decodeOnly() {
    for (const char* p : kPictures) {
        plat::PixelMap pm;
        plat::loadPixelMap(p, pm);
    }
}

// Frames TKarte::Render draws for the view around (x, y).
int framesInView(int x, int y) {
    int cx = x - 10, cy = y - 8, n = 0;
    viewOrigin(*karte, cx, cy);
    for (int i = cx; i <= cx + 20 && i < karte->sizex; ++i)
        for (int j = cy; j <= cy + 15 && j < karte->sizey; ++j) {
            ++n;
            int obj = karte->at(i, j, LAYEROBJECT);
            n += obj >= 1 && obj <= imgObjects->frameCount;
        }
    return n;
}

void report(const char* what, double seconds, int reps, double baseline, const char* baseWhat) {
    std::printf("%-28s %9.3f ms   baseline (%s) %9.3f ms   ratio %6.2f\n", what, seconds * 1000 / reps, baseWhat,
                baseline * 1000 / reps, seconds / baseline);
}

}  // namespace

int main() {
    plat::init({true});
    plat::useManualClock(0);
    plat::openDisplay(640, 480, 0, 60);
    std::string scratch;
    std::string dir = dataFolder(scratch);
    if (dir.empty()) return 1;
    fs::path old = fs::current_path();
    fs::current_path(dir);
    std::printf("data tree: %s\n", dir.c_str());

    const int loads = 20;
    startUpLoading();  // warm the file cache
    double decode = secondsFor(loads, decodeOnly);
    double startUp = secondsFor(loads, startUpLoading);
    report("start-up loading", startUp, loads, decode, "decode PNGs");

    // Play around the middle of the map.
    gameState = STATEPLAY;
    player->SetPos(32, 32);
    const int frames = framesInView(player->x, player->y);
    const int passes = 300;
    mainLoopPass();
    double pass = secondsFor(passes, [] { mainLoopPass(); });
    double draws = secondsFor(passes, [frames] {
        for (int k = 0; k < frames; ++k) plat::drawPicture(imgBaseTiles, 32.0 * (k % 21), 32.0 * (k / 21 % 16), 0);
        plat::clearFrame();
    });
    char base[64];
    std::snprintf(base, sizeof base, "%d frames", frames);
    report("main loop pass", pass, passes, draws, base);

    fs::current_path(old);
    resetGameGlobals();
    plat::shutdown();
    if (!scratch.empty()) fs::remove_all(scratch);
    return 0;
}
