// The object-kind table, its lookups and the companion-file name rules.
#include "support/harness.h"
#include "world/objekt.h"

using testing_support::HeadlessTest;

namespace {
struct NameCase {
    const char* path;
    const char* ext;
    const char* want;
};
}  // namespace

TEST(MapName, FindsTheCompanionFileBesideAPicture) {
    const NameCase cases[] = {
        {"map/map.png", ".map", "map/map.map"},
        {"map/map.png", ".critter", "map/map.critter"},
        {"Map/Insel.PNG", ".map", "map/insel.map"},
        {"maps/a.png.old/b.png", ".map", "maps/a.map.old/b.map"},  // every ".png", not only the end
        {"x.PNG.png", ".critter", "x.critter.critter"},
        {"KARTEN/ÄRGER.PNG", ".map", "karten/ärger.map"},
        {".png", ".map", ".map"},
        // Any other ending: the path itself, letter case kept.
        {"Map/Insel.BMP", ".map", "Map/Insel.BMP"},
        {"Map/Insel.BMP", ".critter", "Map/Insel.BMP"},
        {"Map/Insel.png.bak", ".map", "Map/Insel.png.bak"},
        {"Map/Insel", ".map", "Map/Insel"},
        {"", ".map", ""},
    };
    for (const NameCase& c : cases) EXPECT_EQ(mapName(c.path, c.ext), c.want) << c.path << " " << c.ext;
}

TEST(PictureName, LeadsBackFromAnObjectMapFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:/Spiele/Map/Insel.MAP", "c:/spiele/map/insel.png"},
        {"c:/x.map/y.map", "c:/x.png/y.png"},
        {"map/karte.txt", "map/karte.txt"},  // no test of how it ends
        {"A.MAPMAP", "a.pngmap"},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(pictureName(c.first), c.second) << c.first;
    // There and back gives the picture path lower-cased.
    EXPECT_EQ(pictureName(mapName("Map/Insel.PNG", ".map")), "map/insel.png");
}

// Bytes that are no well-formed UTF-8 are no letters and stay as they are;
// an overlong form of "/" or "." must not turn into that character and so
// lead to another file than the one named.
TEST(NameRules, KeepBytesThatAreNotWellFormedUtf8) {
    const NameCase cases[] = {
        {"map/..\xC0\xAF..\xC0\xAFx.png", ".map", "map/..\xC0\xAF..\xC0\xAFx.map"},
        {"\xC1\x8E.png", ".map", "\xC1\x8E.map"},                // overlong "N"
        {"x\xE0\x80\xAEpng", ".map", "x\xE0\x80\xAEpng"},         // overlong ".": no ".png" ending
        {"x\xF0\x80\x80\xAEPNG", ".map", "x\xF0\x80\x80\xAEPNG"},
        {"\xC4.PNG", ".map", "\xC4.map"},                          // a Latin-1 byte stays
    };
    for (const NameCase& c : cases) EXPECT_EQ(mapName(c.path, c.ext), c.want) << c.path;
    EXPECT_EQ(pictureName("a\xC0\xAEmap"), "a\xC0\xAEmap");
    EXPECT_EQ(lowerCase("\xC1\x81\xC3\x84"), "\xC1\x81\xC3\xA4");  // overlong "A" kept, "Ä" lowered
}

TEST_F(HeadlessTest, ObjectTableHoldsTheTwentyThreeKindsInIdOrder) {
    struct Row {
        const char* name;
        int collectable, edible, data;
    };
    const Row table[] = {
        {"Palme", 0, 0, 0},        {"Steinbrocken", 1, 0, 0}, {"Treibholz", 1, 0, 0},   {"Hammer", 1, 0, 0},
        {"Beeren", 1, 1, 20},      {"Kokosnuss", 1, 1, 50},   {"Beerenstrauch", 0, 0, 0}, {"Feuerstein", 1, 0, 0},
        {"Schiefer", 1, 0, 0},     {"Eisenerz", 1, 0, 0},     {"Eisen", 1, 0, 0},       {"Feuerstelle", 0, 0, 0},
        {"Axt", 1, 0, 0},          {"Saege", 1, 0, 0},        {"Planke", 1, 0, 0},      {"Fleisch", 1, 1, 30},
        {"Braten", 1, 1, 150},     {"Lederbeutel", 1, 0, 0},  {"Farne", 1, 0, 0},       {"Segelstueck", 1, 0, 0},
        {"Segel", 1, 0, 0},        {"Flossrohling", 0, 0, 0}, {"Affenfell", 1, 0, 0},
    };
    ASSERT_EQ(objectList.size(), 23u);
    int id = 1;
    for (const TObjekt& o : objectList) {
        const Row& r = table[id - 1];
        EXPECT_EQ(o.id, id);
        EXPECT_EQ(o.name, r.name);
        EXPECT_EQ(TObjekt::getName(id), r.name);
        EXPECT_EQ(TObjekt::isCollectable(id), r.collectable) << r.name;
        EXPECT_EQ(TObjekt::isEdible(id), r.edible) << r.name;
        EXPECT_EQ(TObjekt::getData(id), r.data) << r.name;
        ++id;
    }
    EXPECT_EQ(TObjekt::getName(PALME), "Palme");
    EXPECT_EQ(TObjekt::getName(AFFENFELL), "Affenfell");
    EXPECT_EQ(TObjekt::getData(BRATEN), 150);
    EXPECT_EQ(TObjekt::getData(AXT), 0);
}

TEST_F(HeadlessTest, LookupsOfIdsWithoutAKindAnswerNothing) {
    for (int id : {0, -1, 24, 200, 255}) {
        EXPECT_EQ(TObjekt::getName(id), "") << id;
        EXPECT_EQ(TObjekt::isCollectable(id), 0) << id;
        EXPECT_EQ(TObjekt::isEdible(id), 0) << id;
        EXPECT_EQ(TObjekt::getData(id), 0) << id;
    }
}

TEST_F(HeadlessTest, AddAppendsWithoutLookingForTheIdAndTheFirstRecordAnswers) {
    EXPECT_EQ(TObjekt::Add(BEEREN, "Andere Beeren", 0, 0, 99), 0);
    EXPECT_EQ(objectList.size(), 24u);
    EXPECT_EQ(objectList.back().name, "Andere Beeren");
    EXPECT_EQ(TObjekt::getName(BEEREN), "Beeren");
    EXPECT_EQ(TObjekt::getData(BEEREN), 20);
}

TEST(TObjektRecord, ANewRecordIsEmpty) {
    TObjekt o;
    EXPECT_EQ(o.id, 0);
    EXPECT_EQ(o.name, "");
    EXPECT_EQ(o.collectable + o.edible + o.data, 0);
}
