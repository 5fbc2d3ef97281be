// The run that makes the README's screenshot: the input script planned on
// the shipped map takes the real game into play and to an object it takes,
// and the saved frame shows the message of that take.
#include <string>

#include "platform/picture.h"
#include "support/harness.h"
#include "support/process.h"

using testing_support::HeadlessTest;
using testing_support::ProcessResult;
using testing_support::runProgram;

TEST_F(HeadlessTest, ScreenshotRunOnTheShippedMapSavesPlayWithATakenObject) {
    const std::string dir = testing_support::tempDir();
    const std::string png = dir + "/shot.png";
    ProcessResult plan = runProgram(
        {"python3", std::string(PROJECT_SOURCE_DIR) + "/scripts/screenshot_input.py",
         testing_support::distDir() + "/map", png});
    if (!plan.started) GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    testing_support::writeFile(dir + "/input.txt", plan.out);

    ProcessResult game = runProgram({testing_support::distDir() + "/castaway"},
                                    {"PLAT_HEADLESS=1", "PLAT_SEED=1", "PLAT_INPUT_SCRIPT=" + dir + "/input.txt"});
    ASSERT_EQ(game.exitCode, 0) << "left by the Escape in play: " << game.err;
    plat::PixelMap shot;
    std::string why;
    ASSERT_TRUE(plat::loadPixelMap(png, shot, &why)) << why;
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);

    // "Habe ... genommen!" in white on one of the message lines.
    plat::setColor(255, 255, 255);
    plat::drawText("Habe", 0, 0);
    int inked = 0;
    bool shown = false;
    for (int line = 0; line < 4 && !shown; ++line) {
        bool all = true;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x) {
                if (plat::framePixel(x, y) != 0xFFFFFFFFu) continue;
                inked += line == 0;
                if (shot.pixel(x, line * 10 + y) != 0xFFFFFFFFu) all = false;
            }
        shown = all;
    }
    ASSERT_GT(inked, 20);
    EXPECT_TRUE(shown) << "no take message in the saved frame";
}
