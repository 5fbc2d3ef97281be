// The real mapeditor program, headless: a path on standard input, clicks and
// keys from an input script, the object map file it writes.
#include <signal.h>

#include <string>
#include <vector>

#include "platform/picture.h"
#include "support/harness.h"
#include "support/process.h"
#include "world/objekt.h"

using testing_support::distDir;
using testing_support::filesIn;
using testing_support::ProcessResult;
using testing_support::RunOptions;
using testing_support::readFile;
using testing_support::tempDir;
using testing_support::writeFile;

namespace {

struct EditorRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs the editor with the given standard input and input script.
EditorRun runEditor(const std::string& dir, const std::string& input, const std::string& script) {
    writeFile(dir + "/script.txt", script);
    const testing_support::ProcessResult p = testing_support::runProgram(
        {distDir() + "/mapeditor"}, {"PLAT_HEADLESS=1", "PLAT_INPUT_SCRIPT=" + dir + "/script.txt"}, 60000, input);
    EditorRun r;
    if (p.started && !p.timedOut) r.exitCode = p.exitCode;
    r.out = p.out;
    r.err = p.err;
    return r;
}

// A 64 x 64 terrain picture of sand with a strip of sea.
std::string writeTerrain(const std::string& path) {
    std::vector<uint32_t> px(64 * 64, 0xFFE0C060u);
    for (int y = 0; y < 64; ++y) px[size_t(y) * 64] = 0xFF2040C0u;
    EXPECT_TRUE(plat::savePNG(path, 64, 64, px.data()));
    return path;
}

}  // namespace

TEST(EditorProgram, PaintsAndSavesTheObjectMapBesideThePicture) {
    std::string dir = tempDir();
    std::string picture = writeTerrain(dir + "/Insel.PNG");
    // Paint Palme at (2, 3), select Steinbrocken, paint it at (63, 63), fail
    // to load the missing object map (the painting survives), save, quit.
    EditorRun r = runEditor(dir, picture + "\n",
                      "0 click 1 14 21\n"
                      "1 click 2 600 100\n"
                      "2 click 1 447 447\n"
                      "3 click 1 448 10\n"
                      "4 key 76\n"
                      "5 key 83\n"
                      "6 key 27\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "png to load:");
    EXPECT_EQ(r.err, mapName(picture, ".map") + " not found.\n");

    std::string expected(kObjectMapBytes, '\0');
    expected[3 * 64 + 2] = char(PALME);
    expected[63 * 64 + 63] = char(STEINBROCKEN);
    EXPECT_EQ(readFile(dir + "/insel.map"), expected);
}

TEST(EditorProgram, AsksAgainUntilAPictureLoadsSayingWhyEachOneDidNot) {
    std::string dir = tempDir();
    std::string picture = writeTerrain(dir + "/insel.png");
    writeFile(dir + "/notes.png", "Dies ist kein Bild.");
    const std::string huge = std::string(TEST_SOURCE_DIR) + "/fixtures/png/huge_16384.png";
    const struct {
        std::string typed, reason;
    } refused[] = {
        {dir + "/missing.png", "no such file"},
        {"", "no such file"},
        {dir + "/notes.png", "not a PNG picture"},
        {huge, "too large (16384 x 16384 pixels; at most 8192 x 8192)"},
        {dir, "not a regular file"},
    };
    std::string input, expectedOut, expectedErr;
    for (const auto& c : refused) {
        input += c.typed + "\n";
        expectedOut += "png to load:";
        expectedErr += "Cannot load the picture \"" + c.typed + "\": " + c.reason + ".\n";
    }
    EditorRun r = runEditor(dir, input + picture + "\n", "0 close\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expectedOut + "png to load:");
    EXPECT_EQ(r.err, expectedErr);
}

TEST(EditorProgram, EndsWithAMessageWhenInputRunsOut) {
    std::string dir = tempDir();
    EditorRun r = runEditor(dir, dir + "/missing.png\n", "");
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "png to load:png to load:");
    // The last message starts a line of its own after the prompt's.
    EXPECT_EQ(r.err, "Cannot load the picture \"" + dir + "/missing.png\": no such file.\n"
                     "\nNo picture loaded: standard input ended.\n");
}

TEST(EditorProgram, ATypedLineLongerThanAPathIsRefusedWithoutBeingCutAndItAsksAgain) {
    const std::string dir = tempDir();
    const std::string picture = writeTerrain(dir + "/insel.png");
    // As long as a path may be: tried, and refused by the system.
    const std::string longest = std::string(4096 - picture.size() - 1, '/') + picture + "x";
    EditorRun r = runEditor(dir, longest + "\n" + std::string(4096, '/') + picture + "\n" + picture + "\n",
                            "0 close\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "png to load:png to load:png to load:");
    EXPECT_EQ(r.err, "Cannot load the picture \"" + longest + "\": cannot be opened (File name too long).\n"
                     "Cannot load the picture: the path is longer than 4096 bytes.\n");
}

TEST(EditorProgram, ASaveOverTheFileSizeLimitIsReportedAndTheEditorRunsOn) {
    const std::string dir = tempDir();
    const std::string picture = writeTerrain(dir + "/insel.png");
    const std::string old(kObjectMapBytes, char(PALME));
    writeFile(dir + "/insel.map", old);
    writeFile(dir + "/script.txt", "0 click 1 14 21\n1 key 83\n2 key 83\n3 click 1 21 21\n4 key 27\n");
    RunOptions options;
    options.env = {"PLAT_HEADLESS=1", "PLAT_INPUT_SCRIPT=" + dir + "/script.txt"};
    options.input = picture + "\n";
    options.fileSizeLimit = 1000;
    options.timeoutMs = 20000;
    ProcessResult r = testing_support::runProgramWith({distDir() + "/mapeditor"}, options);
    EXPECT_EQ(r.endSignal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string report = "Cannot save " + mapName(picture, ".map") + ": File too large.\n";
    EXPECT_EQ(r.err, report + report);
    EXPECT_EQ(readFile(dir + "/insel.map"), old);
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"insel.map", "insel.png", "script.txt"}));
}

// SIGTERM and SIGINT end the editor promptly by the signal, at the console
// prompt and in the editing loop, and nothing is saved. It runs with its
// window (on SDL's dummy driver). The signal goes once the prompt is out and,
// for the loop, once the input script has saved a frame of it (into a folder
// of its own, so that the test folder shows every file the editor wrote).
struct EditorSignalCase {
    const char* where;
    bool pictureGiven;  // else standard input stays empty and the prompt waits
};

TEST(EditorProgram, TermAndInterruptEndItAtThePromptAndInTheLoopWithoutSaving) {
    const EditorSignalCase cases[] = {{"console prompt", false}, {"editing loop", true}};
    for (const EditorSignalCase& c : cases) {
        for (int sig : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(c.where) + (sig == SIGTERM ? ", SIGTERM" : ", SIGINT"));
            const std::string dir = tempDir();
            const std::string picture = writeTerrain(dir + "/insel.png");
            const std::string frame = tempDir() + "/frame.png";
            writeFile(dir + "/script.txt", "0 click 1 14 21\n1 save " + frame + "\n");
            RunOptions options;
            options.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "PLAT_INPUT_SCRIPT=" + dir + "/script.txt"};
            options.input = c.pictureGiven ? picture + "\n" : "";
            options.inputStaysOpen = true;
            options.signal = sig;
            options.signalWhen.output = "png to load:";
            if (c.pictureGiven) options.signalWhen.file = frame;
            options.timeoutMs = 30000;
            ProcessResult r = testing_support::runProgramWith({distDir() + "/mapeditor"}, options);
            EXPECT_TRUE(r.signalled) << "never got there";
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.endSignal, sig) << "exit code " << r.exitCode << ": " << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, "png to load:");
            EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"insel.png", "script.txt"}));
        }
    }
}
