// Apes and monitor lizards: the critter file, placement, the step walk and
// drawing.
#include <algorithm>
#include <climits>

#include "support/alloc_ceiling.h"
#include "support/harness.h"

using testing_support::HeadlessTest;
using testing_support::tempDir;
using testing_support::writeFile;

namespace {

// Fixture on an all-grass map with the castaway at (0, 0); its helpers add critters, reach the
// object layer, write critter files and fix what draws return.
class Critters : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        makeMap(TILEGRASS);
        player->x = 0;
        player->y = 0;
    }
    // Stores a copy in critterList and returns the stored element, so a test that changes it
    // changes the list.
    TCritter& add(int typ, int x, int y) {
        TCritter c;
        c.typ = typ;
        c.x = x;
        c.y = y;
        critterList.push_back(c);
        return critterList.back();
    }
    int& object(int x, int y) { return karte->at(x, y, LAYEROBJECT); }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const Tmessage& m : messageList) out.push_back(m.txt);
        return out;
    }
    // A picture path whose critter file holds `text`.
    std::string pictureWithCritters(const std::string& text) {
        // Only the critter file is written: load finds it from the picture's path, so no picture
        // needs to exist.
        std::string dir = tempDir();
        writeFile(dir + "/map.critter", text);
        return dir + "/map.png";
    }
    // Every draw answers `roll`; returns how many were drawn.
    std::shared_ptr<int> answerEveryDraw(int roll) {
        // The counter is shared with the random source's lambda, so it keeps counting after this
        // returns; the range each draw is asked with is ignored.
        auto count = std::make_shared<int>(0);
        plat::setRandomSource([count, roll](int) {
            ++*count;
            return roll;
        });
        return count;
    }
    // A short silent WAV as sndHit, so plays are recorded.
    void loadHitSound() {
        // A 44-byte header (RIFF size 36 + 8) for mono 16-bit PCM at 22050 Hz with byte rate 44100
        // and block align 2, then 8 zero bytes, which are four silent samples; every field is
        // little-endian.
        std::string wav = "RIFF";
        auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wav += char((v >> (8 * i)) & 0xFF); };
        auto u16 = [&](uint16_t v) { wav += char(v & 0xFF); wav += char(v >> 8); };
        u32(36 + 8);
        wav += "WAVEfmt ";
        u32(16); u16(1); u16(1); u32(22050); u32(44100); u16(2); u16(16);
        wav += "data";
        u32(8);
        wav += std::string(8, '\0');
        std::string path = tempDir() + "/hit.wav";
        writeFile(path, wav);
        sndHit = plat::loadSound(path);
        ASSERT_TRUE(sndHit);
    }
    // Counts only the recorded play events that name hit.wav and ignores every other event.
    size_t hitSounds() const {
        const auto& ev = plat::test::soundEvents();
        return size_t(std::count_if(ev.begin(), ev.end(),
                                    [](const std::string& e) { return e.rfind("play ", 0) == 0 && e.find("hit.wav") != std::string::npos; }));
    }
};

// ---- the count rule ----------------------------------------------------------

struct CountCase {
    const char* line;
    long long count;
};

// Leading blanks are skipped and one sign may follow, touching the digits ("- 2" and "++3" give
// 0); $ reads hex and % binary; digits end at the first other character ("%1021" is binary 10, so
// 2; "3.7" is 3; "0x10" stops at x); results saturate at the int limits instead of wrapping, so
// "$FFFFFFFF" gives 2147483647.
TEST(CritterCount, FollowsTheCountRule) {
    const CountCase cases[] = {
        {"3", 3},
        {"  12 Affen", 12},
        {"\t 7", 7},
        {"+5", 5},
        {"-2", -2},
        {"- 2", 0},
        {"++3", 0},
        {"$A", 10},
        {"$a", 10},
        {"$1fZ", 31},
        {"-$10", -16},
        {"$", 0},
        {"$G", 0},
        {"%101", 5},
        {"%1021", 2},
        {"%", 0},
        {"3.7", 3},
        {"0x10", 0},
        {"Affen", 0},
        {"", 0},
        {"2147483647", 2147483647LL},
        {"2147483648", 2147483647LL},
        {"99999999999999999999999999", 2147483647LL},
        {"-2147483648", -2147483648LL},
        {"-99999999999999999999", -2147483648LL},
        {"$FFFFFFFF", 2147483647LL},
        {"%11111111111111111111111111111111111111111", 2147483647LL},
    };
    for (const CountCase& c : cases) EXPECT_EQ(TCritter::parseCount(c.line), c.count) << '"' << c.line << '"';
}

// ---- the critter file ----------------------------------------------------------

TEST_F(Critters, LoadsApesBeforeLizardsWithCrlfLines) {
    // Two draws per critter, x then y, for 3 + 1 critters; the third line, 7, is ignored, and
    // rng.left() of 0 shows that no extra draw was made.
    rng.push({1, 1, 2, 2, 3, 3, 4, 4});
    TCritter::load(pictureWithCritters("3\r\n1\r\n7\r\n"));
    ASSERT_EQ(critterList.size(), 4u);
    std::vector<int> kinds;
    for (const TCritter& c : critterList) kinds.push_back(c.typ);
    EXPECT_EQ(kinds, (std::vector<int>{TCritter::APE, TCritter::APE, TCritter::APE, TCritter::WARAN}));
    EXPECT_EQ(critterList.back().x, 4);
    EXPECT_EQ(critterList.back().y, 4);
    EXPECT_EQ(rng.left(), 0u);
}

struct FileCase {
    const char* text;
    size_t apes, lizards;
};

TEST_F(Critters, MissingEmptyAndNegativeLinesGiveNone) {
    // The first line counts apes and the second lizards: a lone first line gives no lizards, an
    // empty or worded line counts 0, and negative counts create nothing.
    const FileCase cases[] = {
        {"", 0, 0}, {"2", 2, 0}, {"\n1\n", 0, 1}, {"-1\n-5\n", 0, 0}, {"Affen\n$2\n", 0, 2},
    };
    for (const FileCase& c : cases) {
        critterList.clear();
        // Every draw answers 5, and (5, 5) is grass off the castaway's row and column, so each
        // critter is placed at its first draw.
        answerEveryDraw(5);
        TCritter::load(pictureWithCritters(c.text));
        size_t apes = size_t(std::count_if(critterList.begin(), critterList.end(),
                                           [](const TCritter& t) { return t.typ == TCritter::APE; }));
        EXPECT_EQ(apes, c.apes) << c.text;
        EXPECT_EQ(critterList.size() - apes, c.lizards) << c.text;
    }
}

TEST_F(Critters, OnlyTheFirstBytesOfALineCount) {
    // Each case puts the number at the edge of kLineBytes: n-2 blanks plus "12" fill the line
    // exactly, n-1 blanks cut it to "1", and n blanks leave no digit in it.
    const size_t n = TCritter::kLineBytes;
    const struct {
        std::string text;
        size_t apes, lizards;
    } cases[] = {
        {std::string(n - 2, ' ') + "12\n" + std::string(n - 1, '\t') + "3\n", 12, 3},
        {std::string(n - 1, ' ') + "12\n3\n", 1, 3},  // the line is cut inside the number
        {std::string(n, ' ') + "12\n3\n", 0, 3},
        {std::string(n - 1, ' ') + std::string(n, '\r') + "7\n3\n", 7, 3},  // carriage returns are not counted
        {std::string(size_t(4) << 20, ' ') + "5\n2\n", 0, 2},  // 4 MB: the second line is still line 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(c.text.find_first_not_of(" \t\r")));
        critterList.clear();
        answerEveryDraw(5);
        const std::string picture = pictureWithCritters(c.text);
        // Set only after the file is written, so only load's requests are measured; the 4 MB line
        // would exceed 2n many times over if it were kept whole.
        testing_support::AllocationCeiling ceiling(1 << 20);
        TCritter::load(picture);
        EXPECT_LE(ceiling.largestRequest(), 2 * n) << "nothing of a line kept past its limit";
        size_t apes = size_t(std::count_if(critterList.begin(), critterList.end(),
                                           [](const TCritter& t) { return t.typ == TCritter::APE; }));
        EXPECT_EQ(apes, c.apes);
        EXPECT_EQ(critterList.size() - apes, c.lizards);
    }
}

TEST_F(Critters, PathFollowsTheMapNameRule) {
    std::string dir = tempDir();
    writeFile(dir + "/map/insel.critter", "1\n");
    rng.push({1, 1});
    // Insel.PNG finds insel.critter, so the name is lowered and .PNG is replaced by .critter.
    TCritter::load(dir + "/map/Insel.PNG");
    EXPECT_EQ(critterList.size(), 1u);
}

TEST_F(Critters, UnopenableFileIsARunTimeErrorNamingIt) {
    std::string picture = tempDir() + "/gone.png";
    try {
        TCritter::load(picture);
        FAIL() << "no error";
    } catch (const plat::RuntimeError& e) {
        // The message names the critter path as mapName builds it, not the picture's path.
        EXPECT_EQ(std::string(e.what()), mapName(picture, ".critter") + " not found.");
    }
    EXPECT_TRUE(critterList.empty());
}

TEST_F(Critters, HugeCountsAreCutTo4096WithADebugLine) {
    auto draws = answerEveryDraw(7);
    // Both lines exceed kMaxCount, the first even the int range, so each is cut: 2 * kMaxCount
    // critters, two draws each, and one debug line per cut.
    TCritter::load(pictureWithCritters("99999999999999999999\n5000\n"));
    EXPECT_EQ(critterList.size(), 2u * TCritter::kMaxCount);
    EXPECT_EQ(*draws, 4 * TCritter::kMaxCount);
    const auto& log = plat::debugLogLines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("cut to 4096") != std::string::npos; }),
              2);
}

// ---- placement -------------------------------------------------------------

TEST_F(Critters, PlacementRedrawsOnSeaAndTheCastawaysColumnAndRow) {
    karte->at(5, 5, LAYERGROUND) = TILESEA;
    object(1, 2) = PALME;
    add(TCritter::APE, 1, 2);
    player->x = 10;
    player->y = 20;
    // Draws come in pairs: (5, 5) is sea, (10, 7) lies in the castaway's column 10 and (7, 20) in
    // his row 20, so all three are drawn again, and (1, 2) is taken despite its palm and its ape;
    // every draw is asked with 63.
    rng.push({5, 5, 10, 7, 7, 20, 1, 2});
    TCritter::Create(TCritter::WARAN);
    ASSERT_EQ(critterList.size(), 2u);
    EXPECT_EQ(critterList.back().typ, TCritter::WARAN);
    EXPECT_EQ(critterList.back().x, 1);  // objects and other critters do not matter
    EXPECT_EQ(critterList.back().y, 2);
    EXPECT_EQ(rng.asked(), std::vector<int>(8, 63));
}

TEST_F(Critters, NoQualifyingCellCreatesNoneAndDrawsNothing) {
    // Land only in column 0, row 0 and the castaway's column and row.
    makeMap(TILESEA);
    player->x = 10;
    player->y = 20;
    for (int i = 0; i < 64; ++i) {
        karte->at(0, i, LAYERGROUND) = karte->at(i, 0, LAYERGROUND) = TILESAND;
        karte->at(10, i, LAYERGROUND) = karte->at(i, 20, LAYERGROUND) = TILESAND;
    }
    // With no qualifying cell, Create returns before any draw and logs once.
    TCritter::Create(TCritter::APE);
    EXPECT_TRUE(critterList.empty());
    EXPECT_TRUE(rng.asked().empty());
    ASSERT_EQ(plat::debugLogLines().size(), 1u);
    EXPECT_NE(plat::debugLogLines()[0].find("none created"), std::string::npos);

    karte->at(63, 63, LAYERGROUND) = TILEROCK;  // one cell is enough
    // The first pair, (1, 1), is sea and is drawn again; the second is the rock cell (63, 63).
    rng.push({1, 1, 63, 63});
    TCritter::Create(TCritter::APE);
    ASSERT_EQ(critterList.size(), 1u);
    EXPECT_EQ(critterList.front().x, 63);
}

// ---- moves -------------------------------------------------------------------

struct MoveCase {
    int typ, roll, x, y;
};

TEST_F(Critters, MoveTable) {
    // From (10, 10), apes are asked with 9 and lizards with 5; rolls 1 to 4 go north, south, west
    // and east, 5 stays, and the apes' 6 to 9 go south-east, north-west, south-west and
    // north-east.
    const MoveCase cases[] = {
        {TCritter::APE, 1, 10, 9},    {TCritter::APE, 2, 10, 11},  {TCritter::APE, 3, 9, 10},
        {TCritter::APE, 4, 11, 10},   {TCritter::APE, 5, 10, 10},  {TCritter::APE, 6, 11, 11},
        {TCritter::APE, 7, 9, 9},     {TCritter::APE, 8, 9, 11},   {TCritter::APE, 9, 11, 9},
        {TCritter::WARAN, 1, 10, 9},  {TCritter::WARAN, 2, 10, 11}, {TCritter::WARAN, 3, 9, 10},
        {TCritter::WARAN, 4, 11, 10}, {TCritter::WARAN, 5, 10, 10},
    };
    for (const MoveCase& c : cases) {
        critterList.clear();
        add(c.typ, 10, 10);
        rng.push({c.roll});
        TCritter::Update();
        EXPECT_EQ(critterList.front().x, c.x) << c.typ << "/" << c.roll;
        EXPECT_EQ(critterList.front().y, c.y) << c.typ << "/" << c.roll;
    }
    EXPECT_EQ(rng.asked(), (std::vector<int>{9, 9, 9, 9, 9, 9, 9, 9, 9, 5, 5, 5, 5, 5}));
}

TEST_F(Critters, BlockedMovesStayAndStillAct) {
    // An ape ringed by sea eats on its own cell whatever way it rolls.
    for (int roll = 1; roll <= 9; ++roll) {
        makeMap(TILESEA);
        karte->at(10, 10, LAYERGROUND) = TILEGRASS;
        object(10, 10) = BEEREN;
        critterList.clear();
        add(TCritter::APE, 10, 10);
        rng.push({roll});
        TCritter::Update();
        EXPECT_EQ(critterList.front().x, 10) << roll;
        EXPECT_EQ(critterList.front().y, 10) << roll;
        EXPECT_EQ(object(10, 10), 0) << roll;
    }
    // A lizard at the map's corner cannot leave it and still kills there.
    critterList.clear();
    makeMap(TILEGRASS);
    player->x = player->y = 63;
    add(TCritter::WARAN, 63, 63);
    // Roll 2 would step south to row 64, off the map, so the lizard stays on the castaway's cell
    // and kills him there.
    rng.push({2});
    TCritter::Update();
    EXPECT_EQ(critterList.front().y, 63);
    EXPECT_EQ(gameState, STATEDEADWARAN);
}

// ---- the ape's acts ---------------------------------------------------------

TEST_F(Critters, ApeEatsFruitThenMeetsTheCastawayWithoutAxe) {
    player->x = 10;
    player->y = 11;
    object(10, 11) = BEEREN;
    object(20, 20) = KOKOSNUSS;
    add(TCritter::APE, 10, 10);
    add(TCritter::APE, 20, 20);
    // The first ape rolls 2 and steps south onto the castaway and the berries; the second rolls 5
    // and eats its coconut in place. Only the meeting without an axe gives a message.
    rng.push({2, 5});
    TCritter::Update();
    EXPECT_EQ(object(10, 11), 0);
    EXPECT_EQ(object(20, 20), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{"Warte nur, ich besorg mir eine Klinge!"});
    EXPECT_EQ(messageList.front().duration, 1000);
    EXPECT_EQ(critterList.size(), 2u);
}

TEST_F(Critters, ApeInAPalmStampsItsTimerAtEveryStep) {
    object(10, 10) = PALME;
    add(TCritter::APE, 10, 10);
    // Each Update stamps the current clock into the palm's timer cell: 100000 at first, 100250
    // once the clock has advanced by 250; the palm stays.
    rng.push({5});
    TCritter::Update();
    EXPECT_EQ(karte->at(10, 10, LAYERTIMER), 100000);
    plat::advanceClock(250);
    rng.push({5});
    TCritter::Update();
    EXPECT_EQ(karte->at(10, 10, LAYERTIMER), 100250);
    EXPECT_EQ(object(10, 10), PALME);
}

struct HuntCase {
    int roll;
    const char* message;
    int object;  // left on the cell
    bool apeGone;
};

TEST_F(Critters, HuntWithAxeByRoll) {
    const HuntCase cases[] = {
        {1, "Diese Viecher sind verdammt flink!", PALME, false},
        {59, "Diese Viecher sind verdammt flink!", PALME, false},
        {60, "Ha! Lecker Affenbraten wird's geben.", FLEISCH, true},
        {89, "Ha! Lecker Affenbraten wird's geben.", FLEISCH, true},
        {90, "Das ist mal ein schoenes Fell.", AFFENFELL, true},
        {100, "Das ist mal ein schoenes Fell.", AFFENFELL, true},
    };
    loadHitSound();
    soundOn = 1;
    // An axe in any slot counts: slot 7 here, slot 0 in the next test.
    player->inventory[7] = AXT;
    player->x = player->y = 10;
    size_t hits = 0;
    for (const HuntCase& c : cases) {
        critterList.clear();
        messageList.clear();
        object(10, 10) = PALME;
        add(TCritter::APE, 10, 10);
        add(TCritter::APE, 30, 30);  // the walk goes on after a hunted ape
        // Each case draws 5 (the ape stays on the castaway), then the hunt roll, then 4 for the
        // second ape, which steps east to 31: below 60 the ape escapes, below 90 it leaves meat,
        // otherwise a fur, and either replaces the palm.
        rng.push({5, c.roll, 4});
        TCritter::Update();
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.roll;
        EXPECT_EQ(object(10, 10), c.object) << c.roll;
        EXPECT_EQ(critterList.size(), c.apeGone ? 1u : 2u) << c.roll;
        EXPECT_EQ(critterList.back().x, 31) << c.roll;
        EXPECT_EQ(hitSounds(), ++hits) << c.roll;  // also when the ape escapes
    }
    EXPECT_EQ(rng.left(), 0u);
}

TEST_F(Critters, HuntWithSoundOffStillRolls) {
    loadHitSound();
    soundOn = 0;
    player->inventory[0] = AXT;
    player->x = player->y = 10;
    add(TCritter::APE, 10, 10);
    // With sound off nothing plays, yet the hunt roll is still drawn: 75 leaves meat and removes
    // the ape.
    rng.push({5, 75});
    TCritter::Update();
    EXPECT_TRUE(critterList.empty());
    EXPECT_EQ(object(10, 10), FLEISCH);
    EXPECT_EQ(hitSounds(), 0u);
}

// ---- the lizard's acts -------------------------------------------------------

TEST_F(Critters, LizardDrivesOffApesBeforeAndAfterIt) {
    add(TCritter::APE, 10, 9);       // moves south onto (10, 10) before the lizard
    add(TCritter::WARAN, 10, 11);    // moves north onto (10, 10)
    add(TCritter::APE, 10, 10);      // later in the list: gone before its turn
    add(TCritter::APE, 10, 10);
    add(TCritter::WARAN, 10, 10);    // lizards are never driven off
    add(TCritter::APE, 40, 40);
    // The first ape rolls 2 onto (10, 10); the lizard rolls 1 onto it and removes that ape and the
    // two later ones before they draw; the second lizard rolls 5 and the far ape rolls 9 to (41,
    // 39).
    rng.push({2, 1, 5, 9});
    TCritter::Update();
    ASSERT_EQ(critterList.size(), 3u);
    auto it = critterList.begin();
    EXPECT_EQ(it->typ, TCritter::WARAN);
    EXPECT_EQ((++it)->typ, TCritter::WARAN);
    EXPECT_EQ((++it)->x, 41);
    EXPECT_EQ(rng.asked(), (std::vector<int>{9, 5, 5, 9}));
    EXPECT_TRUE(messageList.empty());
    EXPECT_TRUE(plat::test::soundEvents().empty());
}

TEST_F(Critters, LizardLoosensStonesOnlyOnRock) {
    karte->at(10, 10, LAYERGROUND) = TILEROCK;
    object(10, 10) = PALME;
    add(TCritter::WARAN, 10, 10);
    // On rock the lizard draws a second roll, asked with 100: 3 leaves the palm, 2 turns it into a
    // stone chunk.
    rng.push({5, 3});
    TCritter::Update();
    EXPECT_EQ(object(10, 10), PALME);
    rng.push({5, 2});
    TCritter::Update();
    EXPECT_EQ(object(10, 10), STEINBROCKEN);
    // Grass: no roll at all.
    rng.push({4});
    TCritter::Update();
    EXPECT_EQ(rng.asked(), (std::vector<int>{5, 100, 5, 100, 5}));
}

TEST_F(Critters, TwoLizardsOnTheCastawayScreamTwiceAndTheWalkGoesOn) {
    player->x = player->y = 10;
    add(TCritter::WARAN, 10, 10);
    add(TCritter::WARAN, 9, 10);
    add(TCritter::APE, 30, 30);
    // The first lizard stays on the castaway and the second rolls 4 from (9, 10) onto him, so each
    // screams for 3000; the ape still rolls 1 north to row 29.
    rng.push({5, 4, 1});
    TCritter::Update();
    EXPECT_EQ(messages(), (std::vector<std::string>{"AAAARGH!", "AAAARGH!"}));
    EXPECT_EQ(messageList.back().duration, 3000);
    EXPECT_EQ(gameState, STATEDEADWARAN);
    EXPECT_EQ(critterList.back().y, 29);
}

// ---- drawing -------------------------------------------------------------------

TEST_F(Critters, DrawsAtTheViewOrigin) {
    auto beings = std::make_shared<plat::Picture>();
    beings->width = 96;
    beings->height = beings->frameWidth = beings->frameHeight = 32;
    beings->frameCount = 3;
    beings->centreHandle = true;
    // Three 32-pixel frames: apes draw frame 1 in the second colour, lizards frame 2 in the third,
    // each centred on its cell's corner.
    const uint32_t colours[3] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) beings->pixels.push_back(colours[x / 32]);
    imgBeings = beings;
    plat::clearFrame();

    add(TCritter::APE, 5, 62);
    add(TCritter::WARAN, 63, 63);
    // The origin is clamped to the map: -7 becomes 0 and 52 becomes 49, so the ape at (5, 62) sits
    // at (5, 13) times 32, which is (160, 416), and its frame spans 144 to 175.
    TCritter::Render(3 - 10, 60 - 8);  // the castaway at (3, 60): origin (0, 49)
    EXPECT_EQ(plat::framePixel(160, 416), colours[1]);
    EXPECT_EQ(plat::framePixel(144, 400), colours[1]);
    EXPECT_EQ(plat::framePixel(175, 431), colours[1]);
    EXPECT_EQ(plat::framePixel(143, 416) & 0xFFFFFF, 0u);
    EXPECT_EQ(plat::framePixel(176, 416) & 0xFFFFFF, 0u);

    plat::clearFrame();
    // Origin (44, 49) puts the lizard at (19, 14), pixel (608, 448), and leaves the ape outside
    // the view, so (160, 416) stays black.
    TCritter::Render(63 - 10, 63 - 8);  // origin (44, 49)
    EXPECT_EQ(plat::framePixel(608, 448), colours[2]);
    EXPECT_EQ(plat::framePixel(592, 432), colours[2]);
    EXPECT_EQ(plat::framePixel(623, 463), colours[2]);
    EXPECT_EQ(plat::framePixel(160, 416) & 0xFFFFFF, 0u);
}

}  // namespace
