// A small game data tree written on the fly: the play pictures as solid
// colour strips, a 64 x 64 terrain picture, its object map file and a font
// copied from the shipped data tree. Header only, so the benchmarks can use it too.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/karte.h"
#include "platform/files.h"
#include "platform/picture.h"

namespace testing_support {

// The game's own TrueType font in the built data tree: no test depends on
// the fonts a machine happens to have installed.
inline std::string shippedFont() { return plat::resolvePath(std::string(DIST_DIR) + "/gfx/Adventure.ttf"); }

// An opaque colour that differs for every frame number.
inline uint32_t frameColour(int frame) {
    return 0xFF000000u | uint32_t((37 * frame + 40) & 0xFF) << 16 | uint32_t((91 * frame + 20) & 0xFF) << 8 |
           uint32_t((53 * frame + 200) & 0xFF);
}

// A strip of `frames` 32 x 32 frames, `perRow` to a row, frame f filled with frameColour(f).
inline bool writeStrip(const std::string& path, int frames, int perRow) {
    const int rows = (frames + perRow - 1) / perRow;
    const int w = 32 * perRow, h = 32 * rows;
    std::vector<uint32_t> px(size_t(w) * h, 0);
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) px[size_t((f / perRow) * 32 + y) * w + (f % perRow) * 32 + x] = frameColour(f);
    return plat::savePNG(path, w, h, px.data());
}

inline uint32_t groundColour(int kind) {
    static const uint32_t colours[] = {kColourSea, kColourWater, kColourSand, kColourRock, kColourGrass};
    return colours[kind];
}

// Ground of cell (x, y) in the written terrain picture: sea on the border,
// the four land kinds inside.
inline int treeGround(int x, int y) {
    if (x == 0 || y == 0 || x == 63 || y == 63) return TILESEA;
    return 1 + (x + 2 * y) % 4;
}

// Writes gfx/ (pictures and Adventure.ttf), map/map.png and map/map.critter
// (no critters) below dir, and map/map.map when withObjectMap. False (with the reason) when a part
// cannot be written.
inline bool writeDataTree(const std::string& dir, bool withObjectMap, std::string* why = nullptr) {
    namespace fs = std::filesystem;
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    std::error_code ec;
    fs::create_directories(dir + "/gfx", ec);
    fs::create_directories(dir + "/map", ec);
    std::vector<uint32_t> title(64 * 48, 0xFF3050A0u);
    if (!plat::savePNG(dir + "/gfx/title_wip.png", 64, 48, title.data()) ||
        !writeStrip(dir + "/gfx/basetiles2.png", 10, 10) || !writeStrip(dir + "/gfx/objects.png", 23, 8) ||
        !writeStrip(dir + "/gfx/beings.png", 10, 5) || !writeStrip(dir + "/gfx/selector.png", 1, 1) ||
        !writeStrip(dir + "/gfx/foodstate.png", 2, 2))
        return fail("cannot write the pictures");
    const std::string font = shippedFont();
    fs::copy_file(font, dir + "/gfx/Adventure.ttf", fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("cannot copy " + font);
    std::vector<uint32_t> terrain(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) terrain[size_t(y) * 64 + x] = groundColour(treeGround(x, y));
    if (!plat::savePNG(dir + "/map/map.png", 64, 64, terrain.data())) return fail("cannot write map/map.png");
    std::ofstream(dir + "/map/map.critter", std::ios::binary) << "0\n0\n";
    if (withObjectMap) {
        std::string bytes(4096, '\0');
        for (int i = 0; i < 4096; ++i) bytes[size_t(i)] = char(i % 7 == 0 ? 1 + i % 23 : 0);
        std::ofstream(dir + "/map/map.map", std::ios::binary) << bytes;
    }
    return true;
}

}  // namespace testing_support
