// The input script that drives the real programs headless.
#include "support/harness.h"

using testing_support::HeadlessTest;

namespace {
class InputScript : public HeadlessTest {
protected:
    // Writes the lines to a file in the temp folder and installs it as the input script through
    // the test hook.
    void use(const std::string& lines) {
        std::string path = testing_support::tempDir() + "/input.script";
        testing_support::writeFile(path, lines);
        plat::test::useInputScript(path);
    }
    void TearDown() override {
        plat::test::resetInput();
        HeadlessTest::TearDown();
    }
};
}  // namespace

// Both lines name frame start + 2, so the first present brings nothing and the second brings the
// key, its character and the click at (100, 200).
TEST_F(InputScript, LinesActOnceTheirFrameIsPresented) {
    const uint64_t start = plat::presentCount();
    use(std::to_string(start + 2) + " key 87\n" + std::to_string(start + 2) + " click 2 100 200\n");
    plat::present();
    EXPECT_EQ(plat::keyHits(plat::KEY_W), 0);
    plat::present();
    EXPECT_EQ(plat::keyHits(plat::KEY_W), 1);
    EXPECT_EQ(plat::nextChar(), 'w');
    EXPECT_EQ(plat::mouseHits(2), 1);
    EXPECT_EQ(plat::mouseX(), 100);
    EXPECT_EQ(plat::mouseY(), 200);
}

// No present follows, so only a poll can receive the line; the cap of ten million polls keeps a
// failure from hanging.
TEST_F(InputScript, AWaitThatPollsWithoutPresentingGetsTheNextLine) {
    // The death screen polls Enter and Escape without presenting; a line of a
    // later frame must still reach it.
    use(std::to_string(plat::presentCount() + 500) + " key 13\n");
    int polls = 0;
    while (plat::keyHits(plat::KEY_ENTER) == 0 && polls < 10000000) ++polls;
    EXPECT_LT(polls, 10000000);
}

// Past its one line the script is exhausted, so within 5000 presents the waiting program must end
// with this RuntimeError.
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
