/*
 * Builds the map from a 64 x 64 terrain picture, where each pixel's colour gives its cell's
 * ground, and from the object map file beside it, which fills the object layer. build and
 * fillLayer return null or false and leave the cause in a MapCheck. loadPNG and loadlayer raise
 * that check's errorText instead, and checkMap runs the same loads and looks for the critter file
 * without raising.
 */
#include "game/karte.h"

#include "game/state.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "platform/system.h"
#include "world/objectmap.h"
#include "world/objekt.h"

std::unique_ptr<TKarte> karte;

// All cells of all layers start at 0; a 64 x 64 map of 3 layers holds 12288 ints.
std::unique_ptr<TKarte> TKarte::Create(int sizex, int sizey, int layers) {
    auto k = std::make_unique<TKarte>();
    k->sizex = sizex;
    k->sizey = sizey;
    k->layers = layers;
    k->data.assign(size_t(sizex) * sizey * layers, 0);
    return k;
}

namespace {
// Only an exact ARGB match counts: a pixel that differs in any byte, alpha included, becomes sea,
// as does kColourSea itself.
int groundOf(uint32_t argb) {
    switch (argb) {
        case kColourWater: return TILEWATER;
        case kColourSand: return TILESAND;
        case kColourRock: return TILEROCK;
        case kColourGrass: return TILEGRASS;
        default: return TILESEA;  // sea, and every colour that is none of the five
    }
}
}  // namespace

std::string MapCheck::errorText() const {
    switch (kind) {
        case PictureUnusable: return path + " cannot be loaded as a terrain picture: " + why + ".";
        case PictureWrongSize: return path + " is not a terrain picture of 64 x 64 pixels.";
        case ObjectMapMissing:
        case CritterFileMissing: return path + " not found.";
        case ObjectMapShort: return "Error reading from stream";
        case Playable: break;
    }
    return "";
}

std::unique_ptr<TKarte> TKarte::loadPNG(const std::string& path) {
    MapCheck check;
    auto k = build(path, check);
    if (!k) plat::raise(check.errorText());
    return k;
}

// Header size first, then pixels, then the object layer; success resets check to Playable, and a
// failed fill leaves what fillLayer wrote.
std::unique_ptr<TKarte> TKarte::build(const std::string& path, MapCheck& check) {
    auto refused = [&](MapCheck::Kind kind, const std::string& why = std::string()) {
        check = MapCheck{kind, path, why, 0};
        return std::unique_ptr<TKarte>();
    };
    // Every rule of the game (object map file, start diagonal, critters)
    // assumes this size. It is read from the header first, so a picture of
    // another size is refused before its pixels take any memory.
    auto mapSize = [](int width, int height) { return width == kMapCells && height == kMapCells; };
    int width = 0, height = 0;
    std::string why;
    if (!plat::readPictureSize(path, width, height, &why)) return refused(MapCheck::PictureUnusable, why);
    if (!mapSize(width, height)) return refused(MapCheck::PictureWrongSize);
    plat::PixelMap pm;
    if (!plat::loadPixelMap(path, pm, &why)) return refused(MapCheck::PictureUnusable, why);
    // The file may have changed since its header was read.
    if (!mapSize(pm.width, pm.height)) return refused(MapCheck::PictureWrongSize);
    auto k = Create(pm.width, pm.height, 3);
    for (int y = 0; y < pm.height; ++y)
        for (int x = 0; x < pm.width; ++x) k->at(x, y, LAYERGROUND) = groundOf(pm.pixel(x, y));
    if (!k->fillLayer(path, LAYEROBJECT, check)) return nullptr;
    check = MapCheck();
    return k;
}

int TKarte::loadlayer(const std::string& path, int layer) {
    MapCheck check;
    if (!fillLayer(path, layer, check)) plat::raise(check.errorText());
    return 0;
}

// The map is 64 x 64 cells (build makes sure), the object map file's size.
bool TKarte::fillLayer(const std::string& path, int layer, MapCheck& check) {
    // The object map path comes from the picture path through mapName; a file that ends early is
    // told apart from an unreadable one and keeps its size.
    const std::string objPath = mapName(path, ".map");
    ObjectMapCells cells;
    const ObjectMapRead read = readObjectMap(objPath, cells);
    switch (read.result) {
        case ObjectMapRead::Read: break;
        case ObjectMapRead::Short: check = MapCheck{MapCheck::ObjectMapShort, objPath, "", read.fileBytes}; return false;
        default: check = MapCheck{MapCheck::ObjectMapMissing, objPath, "", 0}; return false;
    }
    // These bounds keep the writes inside both the map and the 64 x 64 object cells.
    for (int y = 0; y < sizey && y < kMapCells; ++y)
        for (int x = 0; x < sizex && x < kMapCells; ++x) at(x, y, layer) = objectMapCell(cells, x, y);
    return true;
}

// The built map is dropped; the critter file is only opened, and only once the picture and the
// object map pass.
MapCheck checkMap(const std::string& picturePath) {
    MapCheck check;
    if (!TKarte::build(picturePath, check)) return check;
    const std::string critterPath = mapName(picturePath, ".critter");
    if (!plat::InFile::open(critterPath)) check = MapCheck{MapCheck::CritterFileMissing, critterPath, "", 0};
    return check;
}

// 1 only for a cell inside the map whose ground is not sea (TILESEA is 0); a cell off the map
// counts as not enterable.
int TKarte::isenterable(int x, int y) const {
    if (x < 0) return 0;
    if (y < 0) return 0;
    if (x >= sizex) return 0;
    if (y >= sizey) return 0;
    return at(x, y, LAYERGROUND) > 0 ? 1 : 0;
}

// Lower bounds first, then upper: on a 64-cell map the origin lies in 0..44 across and 0..49 down,
// so a wished x of 60 becomes 44.
void viewOrigin(const TKarte& k, int& cx, int& cy) {
    if (cx < 0) cx = 0;
    if (cy < 0) cy = 0;
    if (cx > k.sizex - 20) cx = k.sizex - 20;
    if (cy > k.sizey - 15) cy = k.sizey - 15;
}

// Draws 21 columns and 16 rows of 32-pixel cells from the clamped origin, stopping at the map's
// edge; an object id minus one is its imgObjects frame.
int TKarte::Render(int cx, int cy) const {
    viewOrigin(*this, cx, cy);
    for (int i = cx; i <= cx + 20; ++i) {
        if (i >= sizex) break;
        for (int j = cy; j <= cy + 15; ++j) {
            if (j >= sizey) break;
            const int px = (i - cx) * 32, py = (j - cy) * 32;
            plat::drawPicture(imgBaseTiles, px, py, at(i, j, LAYERGROUND));
            const int obj = at(i, j, LAYEROBJECT);
            // Ids without a kind (above 23) have no frame and draw nothing.
            if (obj != 0) plat::drawPicture(imgObjects, px, py, obj - 1);
        }
    }
    return 0;
}
