// The input script that drives the real programs headless.
#include <sys/stat.h>

#include "platform/picture.h"
#include "platform/replay.h"
#include "support/alloc_ceiling.h"
#include "support/harness.h"
#include "support/scoped.h"

using testing_support::HeadlessTest;
using testing_support::runtimeErrorOf;

namespace {
class InputScript : public HeadlessTest {
protected:
    // Writes the lines to a fixed file name in the temp folder, then plays it; each line begins
    // with the present count at which it acts, followed by a command and its arguments.
    void use(const std::string& lines) {
        std::string path = testing_support::tempDir() + "/input.script";
        testing_support::writeFile(path, lines);
        plat::replay::play(path);
    }
    // Input is reset before the harness tears down, so no queued line or pending hit left by one
    // test carries into the next.
    void TearDown() override {
        plat::test::resetInput();
        HeadlessTest::TearDown();
    }
};
}  // namespace

// Worked through with start = 10: both lines name frame 12, the first present reaches 11 and
// nothing has arrived, and the second reaches 12, where the key and the click land together.
TEST_F(InputScript, LinesActOnceTheirFrameIsPresented) {
    const uint64_t start = plat::presentCount();
    use(std::to_string(start + 2) + " key 87\n" + std::to_string(start + 2) + " click 2 100 200\n");
    plat::present();
    EXPECT_EQ(plat::keyHits(plat::kKeyW), 0);
    plat::present();
    EXPECT_EQ(plat::keyHits(plat::kKeyW), 1);
    // The key line also queues a character, read back here as a lowercase w.
    EXPECT_EQ(plat::nextChar(), 'w');
    // The click's arguments are the button, then x and y.
    EXPECT_EQ(plat::mouseHits(2), 1);
    EXPECT_EQ(plat::mouseX(), 100);
    EXPECT_EQ(plat::mouseY(), 200);
}

// The line's frame is 500 presents ahead, yet no present follows and the loop only polls, so the
// replay must hand over the next line to a poll. The cap of ten million polls keeps a replay that
// never delivers from hanging the test.
TEST_F(InputScript, AWaitThatPollsWithoutPresentingGetsTheNextLine) {
    // The death screen polls Enter and Escape without presenting; a line of a
    // later frame must still reach it.
    use(std::to_string(plat::presentCount() + 500) + " key 13\n");
    int polls = 0;
    while (plat::keyHits(plat::kKeyEnter) == 0 && polls < 10000000) ++polls;
    // Reaching the cap means the Enter press never arrived.
    EXPECT_LT(polls, 10000000);
}

// The one line acts on the current frame; after it the script is exhausted, and within 5000
// presents the replay must end the run with this RuntimeError rather than go on.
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
    // The blank, the semicolon and the $(...) in the name only survive if the rest of the line is
    // taken literally; the trailing blank and CR written after it must be dropped, since the file
    // is loaded under the bare path.
    const std::string path = testing_support::tempDir() + "/a shot;$(x).png";
    // The rest of the line is the path, its blanks inside included.
    use(std::to_string(plat::presentCount() + 1) + " save " + path + " \r\n");
    // A red 5 by 5 square at (10, 20): pixel (12, 22) lies inside it and (0, 0) outside, both
    // checked in the saved picture.
    plat::setColor(255, 0, 0);
    plat::drawRect(10, 20, 5, 5);
    plat::present();
    // Clearing the frame and polling again after the present show that the file holds the frame as
    // it was presented.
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

// The folder does not exist, so writing the picture fails and the error names exactly the path
// given in the script.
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

// Each case plays under a 64 MiB allocation ceiling: lines of up to 8192 bytes play, while a
// longer line or a file over 1048576 bytes is refused with an error naming the path as it was
// asked. However long the line, no single allocation may exceed 64 KiB.
TEST_F(InputScript, IsReadAsEveryFileIsAndRefusedWhenALineOrItIsTooLong) {
    const std::string dir = testing_support::tempDir();
    const std::string key = std::to_string(plat::presentCount()) + " key 87\n";
    const struct {
        const char* name;
        std::string bytes;  // of dir/Input.Script; none for a FIFO
        const char* asked;  // the path given, below dir
        std::string error;  // "" when the script plays; {path} for the path given
    } cases[] = {
        {"found in another letter case", key, "/INPUT.script", ""},
        {"a line as long as may be", "#" + std::string(8191, 'x') + "\n" + key, "/Input.Script", ""},
        {"a line one byte longer", "#\n#" + std::string(8192, 'x') + "\n" + key, "/Input.Script",
         "{path}: line 2 is longer than 8192 bytes."},
        {"a line of 8 MB", std::string(size_t(8) << 20, '#') + "\n" + key, "/Input.Script",
         "{path}: line 1 is longer than 8192 bytes."},
        {"a script over 1 MiB", std::string(size_t(1) << 20, '\n') + key, "/Input.Script",
         "{path} is longer than 1048576 bytes."},
        {"missing", key, "/other.script", "{path} cannot be read: no such file."},
        {"a FIFO", "", "/Input.Script", "{path} cannot be read: not a regular file."},
    };
    // The file is always written as Input.Script; the first case asks for it in another letter
    // case and still finds it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "/Input.Script";
        // Removes the previous case's file or FIFO, since mkfifo fails on a name that already
        // exists.
        std::remove(file.c_str());
        if (c.bytes.empty()) {
            // A FIFO with no writer, which the expected error refuses as not a regular file.
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        } else {
            testing_support::writeFile(file, c.bytes);
        }
        const std::string path = dir + c.asked;
        std::string error;
        size_t largest = 0;
        {
            // Scoped, so the ceiling records only the largest request made by play and ends before
            // the checks.
            testing_support::AllocationCeiling ceiling(size_t(64) << 20);
            error = runtimeErrorOf([&] { plat::replay::play(path); });
            largest = ceiling.largestRequest();
        }
        // runtimeErrorOf gives "(no error)" when nothing was thrown, which is what a script that
        // plays must yield.
        std::string expected = c.error.empty() ? "(no error)" : c.error;
        // "{path}" is 6 characters long; only its first occurrence is replaced, and no case holds
        // more than one.
        if (expected.find("{path}") != std::string::npos) expected.replace(expected.find("{path}"), 6, path);
        EXPECT_EQ(error, expected);
        EXPECT_LE(largest, size_t(64) << 10) << "nothing of a line kept past its limit";
        // The one key line acts at the current frame, so a script that played has already
        // delivered it.
        if (c.error.empty()) {
            EXPECT_EQ(plat::keyHits(plat::kKeyW), 1) << "the script plays";
        }
        // Each case starts with no input left from the one before.
        plat::test::resetInput();
    }
}
