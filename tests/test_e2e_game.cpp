// The real castaway program, run headless on a small data tree of its own
// and driven by an input script.
#include <filesystem>

#include "support/harness.h"
#include "support/process.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// The intro, when there is one, takes far fewer presents than this; commands
// of the script that arrive during it would be forgotten by its end.
constexpr int TITLE = 400;

class GameProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tempDir() + "/game";
        makeDataTree(shippedFont());
    }

    void makeDataTree(const std::string& font) {
        fs::create_directories(dir);
        fs::copy_file(distDir() + "/castaway", dir + "/castaway");
        fs::permissions(dir + "/castaway", fs::perms::owner_all);
        writeSolidPNG(dir + "/gfx/title_wip.png", 64, 48, 0xFF203040u);
        writeSolidPNG(dir + "/gfx/basetiles2.png", 320, 32, 0xFF00FF00u);
        writeSolidPNG(dir + "/gfx/objects.png", 736, 32, 0xFF808080u);
        writeSolidPNG(dir + "/gfx/beings.png", 320, 32, 0xFFFFFFFFu);
        writeSolidPNG(dir + "/gfx/selector.png", 32, 32, 0xFFFF0000u);
        writeSolidPNG(dir + "/gfx/foodstate.png", 64, 32, 0xFF0000FFu);
        fs::copy_file(font, dir + "/gfx/Adventure.ttf");
        for (int i = 0; i < 22; ++i)
            writeSolidPNG(dir + "/Gfx/C64intro/bearbeitet/" + std::to_string(i) + ".png", 8, 8, 0xFF4040E0u);
        for (const char* s : {"chose", "confirm", "hit", "walk", "tasta", "c64load"})
            writeSilentWav(dir + "/Sfx/" + s + ".wav");
        writeFile(dir + "/data/game.cfg", "false\ntrue\n");
        writeFile(dir + "/data/stream.cfg", "\n");
        writeFile(dir + "/data/liesmich.txt", "Lies mich.\n");
        writeMapFixture(dir + "/map/map.png", COLOURSAND);
    }

    // Runs the program with the script; its exit code, -1000 when it did not
    // end normally.
    int run(const std::string& script) {
        writeFile(dir + "/input.txt", script);
        // No dialog or viewer program may start from a test run.
        fs::create_directories(dir + "/nobin");
        last = runProgram({dir + "/castaway"}, {"PATH=" + dir + "/nobin", "PLAT_HEADLESS=1", "PLAT_SEED=7",
                                                "PLAT_INPUT_SCRIPT=" + dir + "/input.txt",
                                                "PLAT_DEBUG_LOG=" + dir + "/debug.log"});
        return last.started && !last.timedOut && last.exitCode >= 0 ? last.exitCode : -1000;
    }

    std::string debugLog() const { return readFile(dir + "/debug.log"); }
    std::string errors() const { return last.err; }

    static std::string at(int frame, const std::string& command) {
        return std::to_string(frame) + " " + command + "\n";
    }

    std::string dir;
    ProcessResult last;
};

TEST_F(GameProgramTest, TitleMenuStartPlayAndEscapeEndTheProgramNormally) {
    const std::string script =
        // Still on the title picture: a cursor key types nothing, so it waits.
        at(TITLE - 5, "key 40") + at(TITLE, "char 120") +
        // The menu: down, up, and Enter on the first item.
        at(TITLE + 2, "key 40") + at(TITLE + 4, "key 38") + at(TITLE + 6, "key 13") +
        // A few steps of play, then Escape.
        at(TITLE + 8, "key 39") + at(TITLE + 10, "key 40") + at(TITLE + 12, "key 37") + at(TITLE + 14, "key 38") +
        at(TITLE + 20, "key 27");
    EXPECT_EQ(run(script), 0) << errors();
    EXPECT_EQ(errors(), "");
    // Only the end of the main loop writes these: play was reached and left.
    const std::string log = debugLog();
    EXPECT_NE(log.find(" reached this\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nhmm\n"), std::string::npos) << log;
}

TEST_F(GameProgramTest, EndItemOfTheMenuEndsTheProgramWithoutPlay) {
    const std::string script = at(TITLE, "char 32") + at(TITLE + 2, "key 38") + at(TITLE + 4, "key 13");
    EXPECT_EQ(run(script), 0) << errors();
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(debugLog().find(" reached this"), std::string::npos) << "the main loop never ended";
}

TEST_F(GameProgramTest, CancelledMapChoiceKeepsTheGameRunning) {
    // No dialog program is on PATH: the choice comes back empty.
    const std::string script = at(TITLE, "char 32") + at(TITLE + 2, "key 40") + at(TITLE + 4, "key 13") +
                               at(TITLE + 6, "key 38") + at(TITLE + 8, "key 13") + at(TITLE + 12, "key 27");
    EXPECT_EQ(run(script), 0) << errors();
    EXPECT_NE(debugLog().find(" reached this"), std::string::npos) << "play was started after the cancel";
}

TEST_F(GameProgramTest, MissingObjectMapFileEndsWithItsRunTimeError) {
    fs::remove(dir + "/map/map.map");
    EXPECT_EQ(run(at(TITLE, "char 32")), 255);
    EXPECT_EQ(errors(), "map/map.map not found.");
}

}  // namespace
