// The real castaway program, run headless on a small data tree of its own
// and driven by an input script.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/harness.h"
#include "support/process.h"

namespace fs = std::filesystem;
using namespace testing_support;
using testing_support::ProcessResult;
using testing_support::RunOptions;

namespace {

// The intro, when there is one, takes far fewer presents than this; commands
// of the script that arrive during it would be forgotten by its end.
constexpr int kTitle = 400;

// A line of the input script.
std::string at(int frame, const std::string& command) { return std::to_string(frame) + " " + command + "\n"; }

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
        writeMapFixture(dir + "/map/map.png", kColourSand);
    }

    // Runs the program with the script; its exit code, -1000 when it did not
    // end normally.
    int run(const std::string& script) {
        RunOptions headless;
        headless.env = {"PLAT_HEADLESS=1"};
        last = runWith(script, headless);
        return last.started && !last.timedOut && last.exitCode >= 0 ? last.exitCode : -1000;
    }

    // Runs the program with the script and the options, always without a
    // dialog or viewer program on PATH.
    ProcessResult runWith(const std::string& script, RunOptions options) {
        writeFile(dir + "/input.txt", script);
        fs::create_directories(dir + "/nobin");
        options.env.insert(options.env.begin(), {"PATH=" + dir + "/nobin", "PLAT_SEED=7",
                                                 "PLAT_INPUT_SCRIPT=" + dir + "/input.txt",
                                                 "PLAT_DEBUG_LOG=" + dir + "/debug.log"});
        ProcessResult r = runProgramWith({dir + "/castaway"}, options);
        EXPECT_TRUE(r.started);
        return r;
    }

    std::string debugLog() const { return readFile(dir + "/debug.log"); }
    std::string errors() const { return last.err; }

    std::string dir;
    ProcessResult last;
};

TEST_F(GameProgramTest, TitleMenuStartPlayAndEscapeEndTheProgramNormally) {
    const std::string script =
        // Still on the title picture: a cursor key types nothing, so it waits.
        at(kTitle - 5, "key 40") + at(kTitle, "char 120") +
        // The menu: down, up, and Enter on the first item.
        at(kTitle + 2, "key 40") + at(kTitle + 4, "key 38") + at(kTitle + 6, "key 13") +
        // A few steps of play, then Escape.
        at(kTitle + 8, "key 39") + at(kTitle + 10, "key 40") + at(kTitle + 12, "key 37") + at(kTitle + 14, "key 38") +
        at(kTitle + 20, "key 27");
    EXPECT_EQ(run(script), 0) << errors();
    EXPECT_EQ(errors(), "");
    // Only the end of the main loop writes these: play was reached and left.
    const std::string log = debugLog();
    EXPECT_NE(log.find(" reached this\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nhmm\n"), std::string::npos) << log;
}

TEST_F(GameProgramTest, EndItemOfTheMenuEndsTheProgramWithoutPlay) {
    const std::string script = at(kTitle, "char 32") + at(kTitle + 2, "key 38") + at(kTitle + 4, "key 13");
    EXPECT_EQ(run(script), 0) << errors();
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(debugLog().find(" reached this"), std::string::npos) << "the main loop never ended";
}

TEST_F(GameProgramTest, CancelledMapChoiceKeepsTheGameRunning) {
    // No dialog program is on PATH: the choice comes back empty.
    const std::string script = at(kTitle, "char 32") + at(kTitle + 2, "key 40") + at(kTitle + 4, "key 13") +
                               at(kTitle + 6, "key 38") + at(kTitle + 8, "key 13") + at(kTitle + 12, "key 27");
    EXPECT_EQ(run(script), 0) << errors();
    EXPECT_NE(debugLog().find(" reached this"), std::string::npos) << "play was started after the cancel";
}

TEST_F(GameProgramTest, MissingObjectMapFileEndsWithItsRunTimeError) {
    fs::remove(dir + "/map/map.map");
    EXPECT_EQ(run(at(kTitle, "char 32")), 255);
    EXPECT_EQ(errors(), "map/map.map not found.");
}

// A settings, map or critter file that is a FIFO counts as one that cannot be
// opened; start-up never waits on it for a writer.
struct SpecialFileCase {
    const char* path;  // made a FIFO in place of the file
    int exitCode;
    const char* error;
};

TEST_F(GameProgramTest, AFifoInPlaceOfAFileCountsAsOneThatCannotBeOpened) {
    const SpecialFileCase cases[] = {
        {"data/stream.cfg", 0, ""},  // no stream
        {"data/game.cfg", 0, ""},    // a window without sound effects
        {"map/map.map", 255, "map/map.map not found."},
        {"map/map.critter", 255, "map/map.critter not found."},
    };
    for (const SpecialFileCase& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove_all(dir);
        makeDataTree(shippedFont());
        fs::remove(dir + "/" + c.path);
        ASSERT_EQ(::mkfifo((dir + "/" + c.path).c_str(), 0644), 0);
        RunOptions options;
        options.env = {"PLAT_HEADLESS=1"};
        options.timeoutMs = 10000;
        ProcessResult r = runWith(at(kTitle, "char 32") + at(kTitle + 2, "key 38") + at(kTitle + 4, "key 13"), options);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.error);
    }
}

// SIGTERM and SIGINT end the game promptly by the signal on every screen,
// those that wait without asking for a close request included. The program
// runs with its window (on SDL's dummy driver) and the real clock. The signal
// goes once the input script has saved a frame of the screen, into a file
// that the test watches for.
struct SignalCase {
    const char* screen;
    std::string script;  // leads to the screen
    int shownAt;         // a frame that the screen presents, as the script counts them
    std::string tail;    // lines after the frame's save
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.screen; }

// Frames of the screens when Escape cuts the intro short at once.
constexpr int kQuickTitle = 10;

std::string toMenu() { return at(1, "key 27") + at(kQuickTitle, "char 32"); }

// Four steps a frame on rock starve the castaway after 13 frames.
std::string toDeathScreen() {
    std::string script = toMenu() + at(kQuickTitle + 4, "key 13");
    for (int frame = kQuickTitle + 6; frame < kQuickTitle + 6 + 14; ++frame)
        for (int key : {87, 83, 65, 68}) script += at(frame, "key " + std::to_string(key));
    return script;
}

// The death screen presents once and then polls without presenting; only
// that way does a line of a frame far ahead come due (see the input script).
constexpr int kWithoutPresenting = 1000000;

// The death screen takes one of these lines now and then while it waits;
// they keep the script from running out.
std::string whileTheDeathScreenWaits() {
    std::string script;
    for (int i = 0; i < 400; ++i) script += at(kWithoutPresenting, "key 70");
    return script;
}

class GameSignalTest : public GameProgramTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(GameSignalTest, TermAndInterruptEndTheGame) {
    // Rock everywhere but the first cells of the diagonal: the castaway starts
    // on (5, 5) with rock in all four directions.
    std::vector<uint32_t> terrain(64 * 64, kColourRock);
    for (int i = 0; i < 5; ++i) terrain[size_t(i) * 64 + i] = kColourSea;
    ASSERT_TRUE(plat::savePNG(dir + "/map/map.png", 64, 64, terrain.data()));
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        const SignalCase& c = GetParam();
        const std::string shown = tempDir() + "/shown.png";
        RunOptions options;
        options.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
        options.signal = sig;
        options.signalWhen.file = shown;
        options.timeoutMs = 25000;
        ProcessResult r = runWith(c.script + at(c.shownAt, "save " + shown) + c.tail, options);
        EXPECT_TRUE(r.signalled) << "the screen was never shown";
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.endSignal, sig) << "exit code " << r.exitCode << ": " << r.err;
    }
}

// The intro runs for seconds after its second frame; the others wait for a
// key that never comes.
INSTANTIATE_TEST_SUITE_P(Screens, GameSignalTest,
                         ::testing::Values(SignalCase{"Intro", "", 2, ""},
                                           SignalCase{"TitlePicture", at(1, "key 27"), kQuickTitle, ""},
                                           SignalCase{"TitleMenu", toMenu(), kQuickTitle + 2, ""},
                                           SignalCase{"Play", toMenu() + at(kQuickTitle + 4, "key 13"),
                                                      kQuickTitle + 8, ""},
                                           SignalCase{"DeathScreen", toDeathScreen(), kWithoutPresenting,
                                                      whileTheDeathScreenWaits()}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.screen; });

}  // namespace
