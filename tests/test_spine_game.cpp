// Start-up and main loop: the settings file, the start cell, the loading of
// the play assets and one pass of the loop.
#include <filesystem>
#include <functional>

#include "game/game.h"
#include "game/raft.h"
#include "platform/display.h"
#include "platform/input.h"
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

struct SettingsCase {
    std::string content;
    bool fullScreen, sound;
};

}  // namespace

TEST_F(HeadlessTest, SettingsFileLinesAskForTrueAnywhereInAnyCase) {
    const SettingsCase cases[] = {
        {"TRUE\nTRUE\n", true, true},
        {"True\n", true, false},
        {"fullscreen=true\nsound=true\n", true, true},
        {"untrue\nuntrue\n", true, true},  // a substring test
        {"yes\nyes\n", false, false},
        {"1\n1\n", false, false},
        {"\ntrue\n", false, true},
        {"true", true, false},  // one line without an end
        {"", false, false},
        {"true\r\ntrue\r\n", true, true},
        {"false\nfalse\ntrue\n", false, false},  // a third line changes nothing
        {std::string("no\0true\ntrue\n", 13), false, true},  // a zero byte ends line 1
        // Only the first bytes of a line count, carriage returns not counted.
        {std::string(kSettingsLineBytes - 4, ' ') + "true\n" + std::string(kSettingsLineBytes - 4, '=') + "TRUE\n",
         true, true},
        {std::string(kSettingsLineBytes - 3, ' ') + "true\n" + std::string(kSettingsLineBytes, '\r') + "true\n",
         false, true},
        {std::string(size_t(4) << 20, 'x') + "true\ntrue\n", false, true},  // 4 MB: the second line is still line 2
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 40));
        std::string path = tempDir() + "/game.cfg";
        writeFile(path, c.content);
        testing_support::AllocationCeiling ceiling(1 << 20);
        GameSettings s = readGameSettings(path);
        EXPECT_LE(ceiling.largestRequest(), 2 * kSettingsLineBytes) << "nothing of a line kept past its limit";
        EXPECT_EQ(s.fullScreen, c.fullScreen);
        EXPECT_EQ(s.sound, c.sound);
    }
}

TEST_F(HeadlessTest, MissingSettingsFileGivesAWindowWithoutSound) {
    GameSettings s = readGameSettings(tempDir() + "/data/game.cfg");
    EXPECT_FALSE(s.fullScreen);
    EXPECT_FALSE(s.sound);
}

TEST_F(HeadlessTest, StartCellIsTheFirstLandOnTheDiagonal) {
    makeMap(TILESEA);
    karte->at(4, 3, LAYERGROUND) = TILEGRASS;  // off the diagonal: not looked at
    karte->at(3, 3, LAYERGROUND) = TILEWATER;
    karte->at(5, 5, LAYERGROUND) = TILESAND;
    placeAtStart();
    EXPECT_EQ(player->x, 3);
    EXPECT_EQ(player->y, 3);
}

TEST_F(HeadlessTest, StartCellMayBeTheLastOfTheDiagonal) {
    makeMap(TILESEA);
    karte->at(63, 63, LAYERGROUND) = TILEROCK;
    placeAtStart();
    EXPECT_EQ(player->x, 63);
    EXPECT_EQ(player->y, 63);
}

TEST_F(HeadlessTest, AnAllSeaDiagonalLeavesTheCastawayWhereItIs) {
    makeMap(TILESEA);
    for (int i = 0; i < 63; ++i) karte->at(i + 1, i, LAYERGROUND) = TILEGRASS;
    placeAtStart();
    EXPECT_EQ(player->x, 0);
    EXPECT_EQ(player->y, 0);
    player->SetPos(7, 9);
    placeAtStart();
    EXPECT_EQ(player->x, 7);
    EXPECT_EQ(player->y, 9);
}

namespace {
// Start-up on a written data tree, run from its folder.
class StartUp : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        dir = tempDir();
        std::string why;
        ASSERT_TRUE(testing_support::writeDataTree(dir, true, &why)) << why;
    }
    void TearDown() override {
        plat::setCentreHandle(false);
        HeadlessTest::TearDown();
    }
    // gameMain with a close request after the first present, and Space on
    // every present so that the title picture and the menu let play begin;
    // its error text.
    std::string runGame() {
        plat::test::setPresentHook([] {
            plat::inject::requestClose();
            plat::inject::press(plat::kKeySpace);
        });
        std::string error;
        inFolder(dir, [&] { error = runtimeErrorOf([&] { result = gameMain(); }); });
        return error;
    }
    std::string dir;
    int result = -99;
};
}  // namespace

TEST_F(StartUp, LoadsEverythingPlacesTheCastawayAndEndsOnAClose) {
    writeFile(dir + "/data/game.cfg", "fullscreen=true\r\nsound=TRUE\r\n");
    plat::setRandomSource(nullptr);  // the start-up seeds its own generator
    ASSERT_EQ(runGame(), "(no error)");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(plat::presentCount() > 0, true);
    EXPECT_EQ(plat::displayDepth(), 32);
    EXPECT_EQ(soundOn, 1);
    EXPECT_EQ(objectList.size(), 23u);
    ASSERT_TRUE(player && karte);
    // The first land on the diagonal of the written terrain is (1, 1).
    EXPECT_EQ(player->x, 1);
    EXPECT_EQ(player->y, 1);
    EXPECT_FALSE(plat::pointerVisible());
    EXPECT_EQ(plat::blend(), plat::BlendMode::Alpha);
    // The title keeps a top-left handle; everything after the switch is centred.
    ASSERT_TRUE(imgTitle && imgBaseTiles && imgObjects && imgBeings && imgSelector && imgFoodState);
    EXPECT_FALSE(imgTitle->centreHandle);
    for (const plat::PicturePtr& p : {imgBaseTiles, imgObjects, imgBeings, imgSelector, imgFoodState})
        EXPECT_TRUE(p->centreHandle);
    EXPECT_EQ(imgBaseTiles->frameCount, 10);
    EXPECT_EQ(imgObjects->frameCount, 23);
    EXPECT_EQ(imgBeings->frameCount, 10);
    EXPECT_EQ(imgFoodState->frameCount, 2);
    EXPECT_TRUE(gameFont);
    EXPECT_EQ(defaultFont, plat::builtinFont());
    // The sounds are missing: silent, each with a line in the debug log.
    EXPECT_FALSE(sndChose || sndConfirm || sndHit || sndWalk);
    const auto& log = plat::debugLogLines();
    for (const char* sfx : {"Sfx/chose.wav", "Sfx/confirm.wav", "Sfx/hit.wav", "Sfx/walk.wav"}) {
        bool mentioned = false;
        for (const std::string& line : log) mentioned = mentioned || line.find(sfx) != std::string::npos;
        EXPECT_TRUE(mentioned) << sfx;
    }
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], " reached this");
    EXPECT_EQ(log[log.size() - 1], "hmm");
    // The body runs once per process.
    uint64_t presents = plat::presentCount();
    EXPECT_EQ(gameMain(), 0);
    EXPECT_EQ(plat::presentCount(), presents);
}

TEST_F(StartUp, SetsTheCentreHandleSwitchItselfWhateverItWasBefore) {
    // Intro picture 1, the first one shown, is an 8 x 8 square: drawn from
    // its top-left corner it covers pixel (7, 7), drawn centred it does not.
    testing_support::writeSolidPNG(dir + "/Gfx/C64intro/bearbeitet/1.png", 8, 8, 0xFFFF0000u);
    for (bool before : {false, true}) {
        SCOPED_TRACE(before ? "switched on before" : "off before");
        resetGameGlobals();
        plat::openDisplay(640, 480, 0, 60);
        plat::setCentreHandle(before);
        uint32_t firstIntroFrame = 0;
        bool first = true;
        plat::test::setPresentHook([&] {
            if (first) firstIntroFrame = plat::framePixel(7, 7);
            first = false;
        });
        std::string error;
        inFolder(dir, [&] { error = runtimeErrorOf([] { startUp(StartUpParts{false, true, false}); }); });
        plat::test::setPresentHook(nullptr);
        ASSERT_EQ(error, "(no error)");
        EXPECT_EQ(firstIntroFrame, 0xFFFF0000u);
        ASSERT_TRUE(imgTitle);
        EXPECT_FALSE(imgTitle->centreHandle);
        for (const PlayPicture& p : kPlayPictures) {
            ASSERT_TRUE(*p.picture) << p.file;
            EXPECT_TRUE((*p.picture)->centreHandle) << p.file;
        }
    }
}

// Every test starts from the values before start-up: after a whole
// start-up with sound, a chosen map, messages and critters, nothing is left.
TEST_F(StartUp, ResettingLeavesNothingOfARunBehind) {
    writeFile(dir + "/data/game.cfg", "false\ntrue\n");
    for (const char* sfx : {"chose", "confirm", "hit", "walk"})
        testing_support::writeSilentWav(dir + "/Sfx/" + sfx + ".wav");
    plat::setRandomSource(nullptr);
    ASSERT_EQ(runGame(), "(no error)");
    mapFile = "map/other.png";
    gameState = STATEDEADWARAN;
    Tmessage::add("Hallo", 1000);
    TCritter::Create(TCritter::APE);
    lastRaftCheck = plat::millis();
    ASSERT_EQ(soundOn, 1);
    ASSERT_TRUE(imgTitle && imgBaseTiles && imgObjects && imgBeings && imgSelector && imgFoodState);
    ASSERT_TRUE(gameFont && defaultFont && sndChose && sndConfirm && sndHit && sndWalk);

    resetGameGlobals();
    EXPECT_EQ(gameState, STATENEWGAME);
    EXPECT_EQ(mapFile, "map/map.png");
    EXPECT_EQ(soundOn, 0);
    EXPECT_FALSE(karte);
    EXPECT_FALSE(player);
    EXPECT_TRUE(objectList.empty());
    EXPECT_TRUE(messageList.empty());
    EXPECT_TRUE(critterList.empty());
    EXPECT_EQ(lastRaftCheck, 0);
    for (const plat::PicturePtr& pic : {imgTitle, imgBaseTiles, imgObjects, imgBeings, imgSelector, imgFoodState})
        EXPECT_FALSE(pic);
    EXPECT_FALSE(gameFont);
    EXPECT_FALSE(defaultFont);
    for (const plat::SoundPtr& snd : {sndChose, sndConfirm, sndHit, sndWalk}) EXPECT_FALSE(snd);
    // The start-up runs again, as in a fresh process.
    ASSERT_EQ(runGame(), "(no error)");
    EXPECT_TRUE(karte && player);
}

TEST_F(StartUp, WithoutTheSettingsFileAWindowAndNoSound) {
    plat::setRandomSource(nullptr);
    ASSERT_EQ(runGame(), "(no error)");
    EXPECT_EQ(plat::displayDepth(), 0);
    EXPECT_EQ(soundOn, 0);
}

TEST_F(StartUp, AMissingObjectMapEndsTheStartUpWithItsPath) {
    fs::remove(dir + "/map/map.map");
    plat::setRandomSource(nullptr);
    EXPECT_EQ(runGame(), "map/map.map not found.");
}

TEST_F(StartUp, AMissingPictureOrFontEndsTheStartUpNamingIt) {
    plat::setRandomSource(nullptr);
    for (const char* file : {"gfx/title_wip.png", "gfx/basetiles2.png", "gfx/objects.png", "gfx/beings.png",
                             "gfx/selector.png", "gfx/foodstate.png", "gfx/Adventure.ttf", "map/map.png"}) {
        SCOPED_TRACE(file);
        fs::rename(dir + "/" + file, dir + "/" + file + ".away");
        resetGameGlobals();
        std::string error = runGame();
        EXPECT_NE(error.find(file), std::string::npos) << error;
        fs::rename(dir + "/" + file + ".away", dir + "/" + file);
    }
}

TEST_F(StartUp, ATerrainPictureOfAnotherSizeEndsTheStartUpNamingIt) {
    std::vector<uint32_t> px(48 * 64, kColourGrass);
    ASSERT_TRUE(plat::savePNG(dir + "/map/map.png", 48, 64, px.data()));
    plat::setRandomSource(nullptr);
    std::string error = runGame();
    EXPECT_NE(error.find("map/map.png"), std::string::npos) << error;
}

TEST_F(StartUp, APlayPictureWithAHugeHeaderEndsTheStartUpWithoutTakingItsMemory) {
    // A 32 KB file claiming 16384 x 16384 pixels, loaded whole and as frames.
    plat::setRandomSource(nullptr);
    for (const char* file : {"gfx/title_wip.png", "gfx/objects.png"}) {
        SCOPED_TRACE(file);
        fs::rename(dir + "/" + file, dir + "/" + file + ".away");
        fs::copy_file(std::string(TEST_SOURCE_DIR) + "/fixtures/png/huge_16384.png", dir + "/" + file);
        resetGameGlobals();
        {
            testing_support::AllocationCeiling ceiling(16 << 20);
            EXPECT_EQ(runGame(), std::string(file) + " cannot be loaded.");
            EXPECT_LT(ceiling.largestRequest(), size_t(4) << 20);
        }
        fs::rename(dir + "/" + file + ".away", dir + "/" + file);
    }
}

namespace {
// A map, a castaway and solid pictures, in play.
class MainLoop : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        makeMap(TILEGRASS);
        auto tiles = std::make_shared<plat::Picture>();
        tiles->width = 320;
        tiles->frameCount = 10;
        tiles->height = tiles->frameWidth = tiles->frameHeight = 32;
        tiles->pixels.assign(320 * 32, 0xFF4CFF00u);
        imgBaseTiles = tiles;
        player->SetPos(32, 32);
        gameState = STATEPLAY;
    }
};
}  // namespace

TEST_F(MainLoop, APassDrawsSleepsPresentsAndClears) {
    int64_t t0 = plat::millis();
    uint64_t p0 = plat::presentCount();
    uint32_t presented = 0;
    plat::test::setPresentHook([&] { presented = plat::framePixel(100, 100); });
    EXPECT_TRUE(mainLoopPass());
    EXPECT_EQ(plat::millis(), t0 + 60);
    EXPECT_EQ(plat::presentCount(), p0 + 1);
    EXPECT_EQ(presented, 0xFF4CFF00u);                  // the map was drawn before the present
    EXPECT_EQ(plat::framePixel(100, 100), 0xFF000000u);  // and cleared after it
}

TEST_F(MainLoop, ACloseRequestEndsTheLoopAfterTheWholePass) {
    uint64_t p0 = plat::presentCount();
    plat::inject::requestClose();
    EXPECT_FALSE(mainLoopPass());
    EXPECT_EQ(plat::presentCount(), p0 + 1);
    EXPECT_TRUE(mainLoopPass());  // asked once, it is gone
}

TEST_F(MainLoop, QuitStateEndsTheLoopAfterTheWholePass) {
    uint64_t p0 = plat::presentCount();
    gameState = STATEQUIT;
    EXPECT_FALSE(mainLoopPass());
    EXPECT_EQ(plat::presentCount(), p0 + 1);
}

TEST_F(MainLoop, ACloseRequestMadeDuringThePassIsSeenAtItsEnd) {
    plat::test::setPresentHook([] { plat::inject::requestClose(); });
    EXPECT_FALSE(mainLoopPass());
}
