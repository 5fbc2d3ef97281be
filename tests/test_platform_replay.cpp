// The input script that drives the real programs headless.
#include "platform/picture.h"
#include "platform/replay.h"
#include "support/harness.h"

using testing_support::HeadlessTest;

namespace {
class InputScript : public HeadlessTest {
protected:
    void use(const std::string& lines) {
        std::string path = testing_support::tempDir() + "/input.script";
        testing_support::writeFile(path, lines);
        plat::replay::play(path);
    }
    void TearDown() override {
        plat::test::resetInput();
        HeadlessTest::TearDown();
    }
};
}  // namespace

TEST_F(InputScript, LinesActOnceTheirFrameIsPresented) {
    const uint64_t start = plat::presentCount();
    use(std::to_string(start + 2) + " key 87\n" + std::to_string(start + 2) + " click 2 100 200\n");
    plat::present();
    EXPECT_EQ(plat::keyHits(plat::kKeyW), 0);
    plat::present();
    EXPECT_EQ(plat::keyHits(plat::kKeyW), 1);
    EXPECT_EQ(plat::nextChar(), 'w');
    EXPECT_EQ(plat::mouseHits(2), 1);
    EXPECT_EQ(plat::mouseX(), 100);
    EXPECT_EQ(plat::mouseY(), 200);
}

TEST_F(InputScript, AWaitThatPollsWithoutPresentingGetsTheNextLine) {
    // The death screen polls Enter and Escape without presenting; a line of a
    // later frame must still reach it.
    use(std::to_string(plat::presentCount() + 500) + " key 13\n");
    int polls = 0;
    while (plat::keyHits(plat::kKeyEnter) == 0 && polls < 10000000) ++polls;
    EXPECT_LT(polls, 10000000);
}

TEST_F(InputScript, AScriptThatRanOutEndsAWaitingProgramWithAnError) {
    use(std::to_string(plat::presentCount()) + " key 32\n");
    std::string error;
    try {
        for (int i = 0; i < 5000; ++i) plat::present();
    } catch (const plat::RuntimeError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "The input script ended while the program still waited.");
}

TEST_F(InputScript, SaveWritesTheFrameOfItsPresentBeforeItIsCleared) {
    const std::string path = testing_support::tempDir() + "/a shot;$(x).png";
    // The rest of the line is the path, its blanks inside included.
    use(std::to_string(plat::presentCount() + 1) + " save " + path + " \r\n");
    plat::setColor(255, 0, 0);
    plat::drawRect(10, 20, 5, 5);
    plat::present();
    plat::clearFrame();
    plat::keyHits(plat::kKeyW);  // polls once more after the clear

    plat::PixelMap shot;
    std::string why;
    ASSERT_TRUE(plat::loadPixelMap(path, shot, &why)) << why;
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);
    EXPECT_EQ(shot.pixel(12, 22), 0xFFFF0000u);
    EXPECT_EQ(shot.pixel(0, 0), 0xFF000000u);
}

TEST_F(InputScript, ASaveThatCannotBeWrittenEndsWithAnErrorNamingThePath) {
    const std::string path = testing_support::tempDir() + "/no such folder/shot.png";
    use(std::to_string(plat::presentCount() + 1) + " save " + path + "\n");
    std::string error;
    try {
        plat::present();
    } catch (const plat::RuntimeError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, path + " cannot be written.");
}
