// The map: a grid of cells with three layers, built from a terrain picture
// and the object map file beside it.
#pragma once
#include <memory>
#include <string>
#include <vector>

enum : int { LAYERGROUND = 0, LAYEROBJECT = 1, LAYERTIMER = 2 };
enum : int { TILESEA = 0, TILEWATER = 1, TILESAND = 2, TILEROCK = 3, TILEGRASS = 4 };

// Terrain colours, ARGB.
constexpr unsigned kColourSea = 0xFF0094FFu;
constexpr unsigned kColourWater = 0xFF007F7Fu;
constexpr unsigned kColourSand = 0xFFFFD800u;
constexpr unsigned kColourRock = 0xFF808080u;
constexpr unsigned kColourGrass = 0xFF4CFF00u;

struct TKarte {
    int sizex = 0;
    int sizey = 0;
    int layers = 0;
    std::vector<int> data = std::vector<int>(1, 0);  // [x, y, layer]

    int& at(int x, int y, int layer) { return data[(size_t(y) * sizex + x) * layers + layer]; }
    int at(int x, int y, int layer) const { return data[(size_t(y) * sizex + x) * layers + layer]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < sizex && y < sizey; }

    static std::unique_ptr<TKarte> Create(int sizex, int sizey, int layers);
    static std::unique_ptr<TKarte> loadPNG(const std::string& path);
    int loadlayer(const std::string& path, int layer);
    int isenterable(int x, int y) const;
    int Render(int cx, int cy) const;
};

// The map in play: built by the start-up, replaced by every new game.
extern std::unique_ptr<TKarte> karte;

// The top-left visible cell for a wished one (the castaway's x - 10, y - 8).
void viewOrigin(const TKarte& k, int& cx, int& cy);
