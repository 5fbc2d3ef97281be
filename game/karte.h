// The map: a grid of cells with three layers, built from a terrain picture
// and the object map file beside it.
#pragma once
#include <cstdint>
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

// What a check of a map found: whether the map of a terrain picture can be
// built and played, and when it cannot, which file stands in the way and the
// facts that a message about it needs.
struct MapCheck {
    enum Kind {
        Playable,
        PictureUnusable,     // the terrain picture cannot be loaded, for `why`
        PictureWrongSize,    // the terrain picture is not 64 x 64 pixels
        ObjectMapMissing,    // the object map file cannot be opened for reading
        ObjectMapShort,      // the object map file ends before its last cell, after `fileBytes`
        CritterFileMissing,  // the critter file cannot be opened for reading
    };
    Kind kind = Playable;
    std::string path;        // the file that stands in the way
    std::string why;         // PictureUnusable: why, in the picture loader's words
    uint64_t fileBytes = 0;  // ObjectMapShort: the bytes the file holds

    bool playable() const { return kind == Playable; }
    // The run-time error that the load of the map or its critters raises for
    // it. A short object map file gives the bare read error, naming no file.
    std::string errorText() const;
};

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
    // loadPNG and loadlayer without the run-time error: null, or false, with
    // what stood in the way in `check`.
    static std::unique_ptr<TKarte> build(const std::string& path, MapCheck& check);
    bool fillLayer(const std::string& path, int layer, MapCheck& check);
    int isenterable(int x, int y) const;
    int Render(int cx, int cy) const;
};

// The map in play: built by the start-up, replaced by every new game.
extern std::unique_ptr<TKarte> karte;

// Checks the map of the terrain picture at picturePath by the loads that a
// new game makes: the picture, its object map file and its critter file.
MapCheck checkMap(const std::string& picturePath);

// The top-left visible cell for a wished one (the castaway's x - 10, y - 8).
void viewOrigin(const TKarte& k, int& cx, int& cy);
