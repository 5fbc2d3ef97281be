// The real mapeditor program, headless: a path on standard input, clicks and
// keys from an input script, the object map file it writes.
#include <string>
#include <vector>

#include "platform/picture.h"
#include "support/harness.h"
#include "support/process.h"
#include "world/objekt.h"

using testing_support::distDir;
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

    std::string expected(OBJECTMAPBYTES, '\0');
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
    EXPECT_NE(r.err.find("No picture loaded: standard input ended."), std::string::npos) << r.err;
}
