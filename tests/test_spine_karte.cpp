// The map: building it from a terrain picture and its object map file,
// the enterability test, the view rule and the drawing of the view.
#include <filesystem>
#include <functional>

#include "game/critter.h"
#include "game/karte.h"
#include "platform/display.h"
#include "support/alloc_ceiling.h"
#include "support/datatree.h"
#include "support/harness.h"
#include "support/scoped.h"

using testing_support::HeadlessTest;
using testing_support::inFolder;
using testing_support::runtimeErrorOf;
using testing_support::tempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// Writes a single-colour picture of w by h pixels, 64 by 64 grass by default, creating the parent
// folders first because the paths used here name folders that do not exist yet; a failed save
// stops only this helper, since ASSERT_TRUE returns from the void function it is in.
void writeTerrain(const std::string& path, int w = 64, int h = 64, uint32_t colour = kColourGrass) {
    fs::create_directories(fs::path(path).parent_path());
    std::vector<uint32_t> px(size_t(w) * h, colour);
    ASSERT_TRUE(plat::savePNG(path, w, h, px.data()));
}

// An object map file with the given bytes set, the rest 0.
std::string objectBytes(size_t size, std::initializer_list<std::pair<int, int>> set = {}) {
    // Every byte starts at 0, meaning no object; each listed pair sets byte `first` to `second`
    // cut to a char, and byte index y * 64 + x addresses cell (x, y) of a 64-wide map.
    std::string b(size, '\0');
    for (auto& s : set) b[size_t(s.first)] = char(s.second);
    return b;
}

}  // namespace

TEST_F(HeadlessTest, ObjectMapBytesGoToTheirCellsRowByRow) {
    std::string dir = tempDir();
    writeTerrain(dir + "/map/map.png");
    // Traced row by row: 65 = 1 * 64 + 1 is (1, 1), 64 is (0, 1), 1 is (1, 0), 133 = 2 * 64 + 5 is
    // (5, 2), 4032 = 63 * 64 is (0, 63) and 4095 is (63, 63).
    writeFile(dir + "/map/map.map", objectBytes(4096, {{65, AXT}, {64, BEEREN}, {1, BEERENSTRAUCH}, {133, 23},
                                                       {4095, 200}, {4032, PALME}}));
    auto k = TKarte::loadPNG(dir + "/map/map.png");
    EXPECT_EQ(k->sizex, 64);
    EXPECT_EQ(k->sizey, 64);
    // Besides the object layer, the map has the ground layer and the timer layer read below.
    EXPECT_EQ(k->layers, 3);
    EXPECT_EQ(k->at(1, 1, LAYEROBJECT), AXT);
    EXPECT_EQ(k->at(0, 1, LAYEROBJECT), BEEREN);
    EXPECT_EQ(k->at(1, 0, LAYEROBJECT), BEERENSTRAUCH);
    EXPECT_EQ(k->at(5, 2, LAYEROBJECT), 23);
    EXPECT_EQ(k->at(0, 63, LAYEROBJECT), PALME);
    EXPECT_EQ(k->at(63, 63, LAYEROBJECT), 200);  // kept although no kind has it
    // Counting every cell proves that only the six set bytes became objects and that loading
    // leaves every timer at 0.
    int objects = 0, timers = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            objects += k->at(x, y, LAYEROBJECT) != 0;
            timers += k->at(x, y, LAYERTIMER) != 0;
        }
    EXPECT_EQ(objects, 6);
    EXPECT_EQ(timers, 0);
}

TEST_F(HeadlessTest, ObjectMapLengthDecidesBetweenLoadAndReadError) {
    std::string dir = tempDir();
    writeTerrain(dir + "/m.png");
    // One byte short of the 64 * 64 the loader reads, so the read fails and the picture never
    // becomes a map.
    writeFile(dir + "/m.map", objectBytes(4095, {{4094, AXT}}));
    EXPECT_EQ(runtimeErrorOf([&] { TKarte::loadPNG(dir + "/m.png"); }), "Error reading from stream");
    writeFile(dir + "/m.map", objectBytes(4097, {{4095, SAEGE}, {4096, AXT}}));
    std::unique_ptr<TKarte> k;
    // The harness answers "(no error)" when nothing is thrown, so this checks that a longer file
    // loads.
    EXPECT_EQ(runtimeErrorOf([&] { k = TKarte::loadPNG(dir + "/m.png"); }), "(no error)");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->at(63, 63, LAYEROBJECT), SAEGE);  // the extra byte is never read
}

TEST_F(HeadlessTest, MissingObjectMapRaisesItsPathFollowedByNotFound) {
    std::string dir = tempDir();
    writeTerrain(dir + "/map/map.png");
    inFolder(dir, [] {
        // Run inside the folder so the message holds the relative path exactly as built from the
        // picture's name.
        EXPECT_EQ(runtimeErrorOf([] { TKarte::loadPNG("map/map.png"); }), "map/map.map not found.");
    });
}

TEST_F(HeadlessTest, AnyCasePictureTakesItsObjectsFromTheLowerCasedName) {
    std::string dir = tempDir();
    writeTerrain(dir + "/MAP/Insel.PNG");
    inFolder(dir, [&] {
        // The error names the lower-cased companion path, yet the file written below beside the
        // upper-case folder is found.
        EXPECT_EQ(runtimeErrorOf([] { TKarte::loadPNG("MAP/Insel.PNG"); }), "map/insel.map not found.");
        writeFile("MAP/insel.map", objectBytes(4096, {{0, KOKOSNUSS}}));
        auto k = TKarte::loadPNG("MAP/Insel.PNG");
        EXPECT_EQ(k->at(0, 0, LAYEROBJECT), KOKOSNUSS);
    });
}

TEST_F(HeadlessTest, APicturePathNotEndingInPngIsItsOwnObjectMap) {
    // Such a file is read as the object map itself: a small picture is too
    // short; padded to 4096 bytes its own first bytes become the objects.
    std::string dir = tempDir();
    writeTerrain(dir + "/insel.bild");
    EXPECT_EQ(runtimeErrorOf([&] { TKarte::loadPNG(dir + "/insel.bild"); }), "Error reading from stream");
    std::string bytes = testing_support::readFile(dir + "/insel.bild");
    writeFile(dir + "/insel.bild", bytes + std::string(4096, '\0'));
    auto k = TKarte::loadPNG(dir + "/insel.bild");
    // 0x89 and 'P' are the first two bytes of the PNG signature, so the picture's own header
    // became the top row of objects.
    EXPECT_EQ(k->at(0, 0, LAYEROBJECT), 0x89);
    EXPECT_EQ(k->at(1, 0, LAYEROBJECT), 'P');
    // The ground still comes from decoding the same file as a picture: grass pixels give grass
    // cells.
    EXPECT_EQ(k->at(0, 0, LAYERGROUND), TILEGRASS);
}

namespace {
struct TerrainCase {
    const char* file;
    // Cells past the listed entries expect TILESEA.
    std::vector<int> firstRow;  // the kinds of row 0 from x = 0; the rest of the row is sea
};
}  // namespace

// Each fixture holds the same cells in a different PNG layout; a colour that is off by even one
// channel value, or differs only in its top byte, falls back to sea or water rather than to the
// nearest kind.
TEST_F(HeadlessTest, TerrainColoursGiveGroundKindsOnlyWhenExact) {
    // Row 0 lists the five colours and near misses; below it, kind (x + y) % 5.
    const TerrainCase cases[] = {
        // ... then FF0094FE and FF000000.
        {"terrain_rgb.png", {0, 1, 2, 3, 4, TILESEA, TILESEA}},
        // ... then FF0094FE, 7F007F7F and FF007F7F.
        {"terrain_rgba.png", {0, 1, 2, 3, 4, TILESEA, TILESEA, TILEWATER}},
        // ... then FF0094FE.
        {"terrain_pal.png", {0, 1, 2, 3, 4, TILESEA}},
        {"terrain_rgb16.png", {0, 1, 2, 3, 4, TILESEA}},
    };
    for (const TerrainCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::string dir = tempDir();
        fs::copy_file(std::string(TEST_SOURCE_DIR) + "/fixtures/png/" + c.file, dir + "/t.png");
        writeFile(dir + "/t.map", objectBytes(4096));
        auto k = TKarte::loadPNG(dir + "/t.png");
        for (int x = 0; x < 64; ++x) {
            // For example, a fixture listing six kinds expects sea from x = 6 to x = 63.
            int want = x < int(c.firstRow.size()) ? c.firstRow[size_t(x)] : TILESEA;
            EXPECT_EQ(k->at(x, 0, LAYERGROUND), want) << "x " << x;
        }
        int wrong = 0;
        for (int y = 1; y < 64; ++y)
            for (int x = 0; x < 64; ++x) wrong += k->at(x, y, LAYERGROUND) != (x + y) % 5;
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(HeadlessTest, ATerrainPictureThatIsNotUsableEndsTheGameNamingTheFile) {
    std::string dir = tempDir();
    writeTerrain(dir + "/small.png", 32, 32);
    writeTerrain(dir + "/wide.png", 64, 65);
    writeFile(dir + "/broken.png", "not a picture at all");
    // Too small, one row too tall, not a PNG, and absent: every case must fail with a message that
    // names the picture's path.
    for (const char* name : {"small.png", "wide.png", "broken.png", "missing.png"}) {
        std::string path = dir + "/" + name;
        // The companion object map is written first, so each failure has to come from the picture.
        std::string map = mapName(path, ".map");
        writeFile(map, objectBytes(4096));
        std::string error = runtimeErrorOf([&] { TKarte::loadPNG(path); });
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

TEST_F(HeadlessTest, ATerrainHeaderOfAnotherSizeIsRefusedBeforeItsPixelsTakeMemory) {
    // The sizes come from the header alone: a 32 KB file claiming 16384 x
    // 16384 pixels, one of the largest side, and one whose 8192 x 4096
    // pixels would take 128 MB.
    const struct {
        const char* fixture;
        std::string error;
    } cases[] = {
        {"huge_16384.png", "map/map.png is not a terrain picture of 64 x 64 pixels."},
        {"side_8192.png", "map/map.png is not a terrain picture of 64 x 64 pixels."},
        {"big_grey1.png", "map/map.png is not a terrain picture of 64 x 64 pixels."},
        {"claims_more.png", "map/map.png is not a terrain picture of 64 x 64 pixels."},
        // libpng's own words follow.
        {"zero_width.png", "map/map.png cannot be loaded as a terrain picture: broken ("},
    };
    std::string dir = tempDir();
    writeFile(dir + "/map/map.map", objectBytes(4096));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        fs::copy_file(std::string(TEST_SOURCE_DIR) + "/fixtures/png/" + c.fixture, dir + "/map/map.png",
                      fs::copy_options::overwrite_existing);
        // With a 1 MB ceiling in force, a loader that trusted the header would ask for the claimed
        // pixel buffers, for example 8192 * 4096 * 4 bytes = 128 MB.
        testing_support::AllocationCeiling ceiling(1 << 20);
        std::string error;
        inFolder(dir, [&] { error = runtimeErrorOf([] { TKarte::loadPNG("map/map.png"); }); });
        // A case ending in '(' gives only the loader's own prefix, because libpng's wording
        // follows it.
        if (c.error.back() == '(') {
            EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        } else {
            EXPECT_EQ(error, c.error);
        }
        // No single request may exceed 64 << 10 = 65536 bytes, so the refusal comes from the
        // header before any pixel memory is taken.
        EXPECT_LE(ceiling.largestRequest(), size_t(64 << 10));
    }
}

TEST_F(HeadlessTest, AMapCheckNamesTheFileInTheWayWithItsFactsAndTheLoadsRaiseItsText) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        MapCheck::Kind kind;
        std::string path;
        std::string why;  // begins so
        // Only a short object map reports its length, for example 4000; the check reports 0 in
        // every other case.
        uint64_t fileBytes;
    };
    const Case cases[] = {
        {"playable", [] {}, MapCheck::Playable, "", "", 0},
        {"no critter file", [] { fs::remove("m/b.critter"); }, MapCheck::CritterFileMissing, "m/b.critter", "", 0},
        {"no object map file", [] { fs::remove("m/b.map"); }, MapCheck::ObjectMapMissing, "m/b.map", "", 0},
        {"a folder for the object map file",
         [] {
             fs::remove("m/b.map");
             // A folder in place of the object map counts as missing, not short.
             fs::create_directory("m/b.map");
         },
         MapCheck::ObjectMapMissing, "m/b.map", "", 0},
        {"object map file short", [] { writeFile("m/b.map", objectBytes(4000)); }, MapCheck::ObjectMapShort,
         "m/b.map", "", 4000},
        {"empty object map file", [] { writeFile("m/b.map", ""); }, MapCheck::ObjectMapShort, "m/b.map", "", 0},
        {"no picture", [] { fs::remove("m/b.png"); }, MapCheck::PictureUnusable, "m/b.png", "no such file", 0},
        {"not a picture", [] { writeFile("m/b.png", "no picture"); }, MapCheck::PictureUnusable, "m/b.png",
         "not a PNG picture", 0},
        {"picture of another size", [] { writeTerrain("m/b.png", 64, 32); }, MapCheck::PictureWrongSize, "m/b.png",
         "", 0},
    };
    inFolder(tempDir(), [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Every case starts from a fresh fixture, so one case's damage never leaks into the
            // next.
            fs::remove_all("m");
            testing_support::writeMapFixture("m/b.png", kColourGrass);
            c.spoil();
            const MapCheck check = checkMap("m/b.png");
            EXPECT_EQ(check.kind, c.kind);
            EXPECT_EQ(check.playable(), c.kind == MapCheck::Playable);
            EXPECT_EQ(check.path, c.path);
            // Only the start of `why` is compared; a case with an empty prefix accepts any text.
            EXPECT_EQ(check.why.substr(0, c.why.size()), c.why) << check.why;
            EXPECT_EQ(check.fileBytes, c.fileBytes);
            // The loads of a new game end with the text the check words.
            std::string raised = runtimeErrorOf([] { TKarte::loadPNG("m/b.png"); });
            // Loading the map does not touch the critter file, so a missing critter file first
            // shows when TCritter::load runs.
            if (c.kind == MapCheck::CritterFileMissing || c.kind == MapCheck::Playable) {
                EXPECT_EQ(raised, "(no error)");
                raised = runtimeErrorOf([] { TCritter::load("m/b.png"); });
            }
            // Every failing case must raise exactly the text the check itself words.
            EXPECT_EQ(raised, c.kind == MapCheck::Playable ? "(no error)" : check.errorText());
        }
    });
}

TEST_F(HeadlessTest, OnlyLandInsideTheMapIsEnterable) {
    makeMap(TILESEA);
    karte->at(1, 0, LAYERGROUND) = TILEWATER;
    karte->at(2, 0, LAYERGROUND) = TILESAND;
    karte->at(3, 0, LAYERGROUND) = TILEROCK;
    karte->at(4, 0, LAYERGROUND) = TILEGRASS;
    karte->at(63, 63, LAYERGROUND) = TILEGRASS;
    const struct {
        int x, y, want;
    } cases[] = {{0, 0, 0},  {1, 0, 1},  {2, 0, 1},  {3, 0, 1},   {4, 0, 1},    {63, 63, 1},
                 {-1, 0, 0}, {0, -1, 0}, {64, 0, 0}, {0, 64, 0}, {64, 63, 0}, {63, 64, 0}};
    // Sea is the one ground kind that is not enterable; any coordinate below 0 or above 63 on
    // either axis is refused as well.
    for (auto& c : cases) EXPECT_EQ(karte->isenterable(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(HeadlessTest, ViewOriginKeepsTheViewOnTheMap) {
    makeMap(TILEGRASS);
    const struct {
        int px, py, cx, cy;
    } cases[] = {{0, 0, 0, 0},     {10, 8, 0, 0},    {11, 9, 1, 1},    {30, 30, 20, 22},
                 {54, 57, 44, 49}, {63, 63, 44, 49}, {63, 0, 44, 0},   {0, 63, 0, 49}};
    for (auto& c : cases) {
        // Each case starts from a view that puts the castaway 10 cells from the left and 8 from
        // the top.
        int cx = c.px - 10, cy = c.py - 8;
        // Clamping keeps 20 columns and 15 rows on the map: 64 - 20 = 44 and 64 - 15 = 49 are the
        // largest origins. For example, (63, 63) becomes (53, 55) and is clamped to (44, 49).
        viewOrigin(*karte, cx, cy);
        EXPECT_EQ(cx, c.cx) << c.px << "," << c.py;
        EXPECT_EQ(cy, c.cy) << c.px << "," << c.py;
    }
    int cx = 63 - 10, cy = 63 - 8;
    viewOrigin(*karte, cx, cy);
    // 63 - 44 = 19 and 63 - 49 = 14: at the corner the castaway is drawn in the last column and
    // row of the view, not at (10, 8).
    EXPECT_EQ(63 - cx, 19);  // the castaway's screen cell at the corner
    EXPECT_EQ(63 - cy, 14);
}

namespace {
// Solid 32 x 32 frames: ground kinds in shades of red; objects as a 16 x 16
// square in the middle of their frame, in shades of green.
uint32_t groundTile(int g) { return 0xFF000040u | uint32_t(0x20 + 0x20 * g) << 16; }
// For f from 0 to 22 the green byte runs from 0x10 to 0xC0, so every object frame gets its own
// colour without carrying into the next byte.
uint32_t objectTile(int f) { return 0xFF000080u | uint32_t(0x10 + 8 * f) << 8; }

// Builds a strip of 32 by 32 frames side by side, row-major over the whole strip width;
// centreHandle makes each frame draw centred on its position, which expected() relies on.
plat::PicturePtr strip(int frames, const std::function<uint32_t(int f, int x, int y)>& at) {
    auto pic = std::make_shared<plat::Picture>();
    pic->width = 32 * frames;
    pic->height = pic->frameWidth = pic->frameHeight = 32;
    pic->frameCount = frames;
    pic->centreHandle = true;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < pic->width; ++x) pic->pixels.push_back(at(x / 32, x % 32, y));
    return pic;
}

class KarteRender : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        imgBaseTiles = strip(10, [](int f, int, int) { return groundTile(f); });
        imgObjects = strip(23, [](int f, int x, int y) {
            // Pixels outside the 16 x 16 square are 0, transparent under the alpha blending set
            // below, so the ground shows around each object.
            return x >= 8 && x < 24 && y >= 8 && y < 24 ? objectTile(f) : 0u;
        });
        plat::setBlend(plat::BlendMode::Alpha);
        makeMap(TILESEA);
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i) {
                karte->at(i, j, LAYERGROUND) = (i + 2 * j) % 5;
                // Object ids cycle through 0 to 29: 0 is no object, 1 to 23 have frames.
                karte->at(i, j, LAYEROBJECT) = (3 * i + j) % 30;  // 24..29 have no kind
            }
        // An id far above any kind, to check that it draws nothing.
        karte->at(25, 25, LAYEROBJECT) = 200;
    }

    // What pixel (px, py) shows for the view origin (cx, cy): every cell is
    // centred on a multiple of 32; black where no cell is drawn.
    uint32_t expected(int cx, int cy, int px, int py) const {
        // Cells are centred on multiples of 32, so pixels 0 to 15 fall in view cell 0 and 16 to 47
        // in cell 1. For example, px = 639 gives a = 655 / 32 = 20 and fx = 15, the left half of
        // the 21st column.
        int a = (px + 16) / 32, b = (py + 16) / 32;
        int i = cx + a, j = cy + b;
        // At most 21 columns and 16 rows are drawn; any cell off the map shows black.
        if (a > 20 || b > 15 || !karte->inside(i, j)) return 0xFF000000u;
        int fx = px + 16 - 32 * a, fy = py + 16 - 32 * b;
        int obj = karte->at(i, j, LAYEROBJECT);
        // Id n uses frame n - 1, and only inside the frame's central square.
        if (obj >= 1 && obj <= 23 && fx >= 8 && fx < 24 && fy >= 8 && fy < 24) return objectTile(obj - 1);
        return groundTile(karte->at(i, j, LAYERGROUND));
    }

    // Number of pixels of the frame that differ from what the view shows.
    int mismatches(int cx, int cy, std::string& first) const {
        int n = 0;
        for (int py = 0; py < 480; ++py)
            for (int px = 0; px < 640; ++px)
                if (plat::framePixel(px, py) != expected(cx, cy, px, py) && n++ == 0)
                    first = std::to_string(px) + "," + std::to_string(py);
        return n;
    }
};
}  // namespace

TEST_F(KarteRender, InsideTheMapTwentyOneByOneSixteenCellsAreDrawn) {
    std::string first;
    // The origin (20, 20) needs no clamping, so view cells reach columns 20 to 40 and rows 20 to
    // 35.
    karte->Render(20, 20);
    EXPECT_EQ(mismatches(20, 20, first), 0) << "first at " << first;
    // Column 40 and row 35 show their left and upper halves at the frame's edges.
    EXPECT_EQ(plat::framePixel(639, 10), groundTile(karte->at(40, 20, LAYERGROUND)));
    EXPECT_EQ(plat::framePixel(10, 479), groundTile(karte->at(20, 35, LAYERGROUND)));
}

TEST_F(KarteRender, AnIdWithoutAKindDrawsOnlyTheGround) {
    // Cell (25, 25) is 5 cells from the origin on each axis: 5 * 32 = 160.
    karte->Render(20, 20);
    // Cell (25, 25) holds 200: its centre, at (160, 160), shows the ground.
    EXPECT_EQ(plat::framePixel(160, 160), groundTile(karte->at(25, 25, LAYERGROUND)));
    // Cell (21, 20) holds 23 (3 * 21 + 20 = 83, 83 % 30 = 23): frame 22 of the objects.
    EXPECT_EQ(plat::framePixel(32, 0), objectTile(22));
}

TEST_F(KarteRender, AtTheMapsCornerTwentyByFifteenCellsAndBlackStripes) {
    std::string first;
    // The 21st column and 16th row would be cells 64, off the map, which leaves the right 16 pixel
    // columns and the bottom 16 pixel rows black.
    karte->Render(63 - 10, 63 - 8);  // clamped to (44, 49)
    EXPECT_EQ(mismatches(44, 49, first), 0) << "first at " << first;
    int lit = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 624; x < 640; ++x) lit += plat::framePixel(x, y) != 0xFF000000u;
    for (int y = 464; y < 480; ++y)
        for (int x = 0; x < 624; ++x) lit += plat::framePixel(x, y) != 0xFF000000u;
    EXPECT_EQ(lit, 0);
    // Pixel (623, 463) is the last one inside the corner cell (63, 63), so the drawing reaches the
    // stripes exactly.
    EXPECT_NE(plat::framePixel(623, 463), 0xFF000000u);
}

TEST_F(KarteRender, AViewLeftOfTheMapIsClampedToItsEdge) {
    std::string first;
    // Negative origins are clamped to (0, 0), so no black appears on the left or top.
    karte->Render(-10, -8);
    EXPECT_EQ(mismatches(0, 0, first), 0) << "first at " << first;
}
