// The loading intro: pictures, delays and sounds per pass, and Escape.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/intro.h"
#include "platform/picture.h"
#include "support/alloc_ceiling.h"
#include "support/harness.h"

namespace fs = std::filesystem;
using testing_support::HeadlessTest;
using testing_support::tempDir;
using testing_support::writeFile;

namespace {

// Intro picture i is an 8 x 8 square of its own colour.
uint32_t colourOf(int i) { return 0xFF000000u | uint32_t(0x10 + i) << 16 | 0x8040u; }
// Inverse of colourOf: the red byte less 0x10 is the index, taken only when the low 16 bits are
// 0x8040 and the index is 0 to 21. For example, 0xFF158040 gives 5, and the white mark 0xFFFFFFFF
// gives -1.
int pictureOf(uint32_t pixel) {
    int i = int((pixel >> 16) & 0xFF) - 0x10;
    return (pixel & 0xFFFFu) == 0x8040u && i >= 0 && i < 22 ? i : -1;
}

// Builds a minimal PCM WAV: a 44-byte header, then 100 mono 16-bit samples at 8000 Hz. The byte
// rate is 16000 (8000 x 2), the block align is 2, and the RIFF size is 36 + 200 = 236.
std::string wavBytes() {
    // Appends v as n little-endian bytes, low byte first.
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    const uint32_t samples = 100;
    std::string data(samples * 2, '\x10');
    return "RIFF" + le(36 + samples * 2, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
           le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(samples * 2, 4) + data;
}

// (picture, delay after it, passes in a row)
struct Run {
    // passes counts consecutive passes that show the same picture with the same delay.
    int picture, delay, passes;
    bool operator==(const Run& o) const {
        return picture == o.picture && delay == o.delay && passes == o.passes;
    }
};
// Lets gtest print runs readably when an expectation fails.
std::ostream& operator<<(std::ostream& os, const Run& r) {
    return os << "(" << r.picture << ", " << r.delay << " ms, x" << r.passes << ")";
}
using Runs = std::vector<Run>;

// Concatenation, used to assemble an expected intro phase by phase.
Runs operator+(Runs a, const Runs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pictures 1 and 0 alternate for 25 passes at 50 ms, so pass 24 is the last blinking pass and pass
// 25 the first typing pass.
const Runs kBlinking = {{1, 50, 5}, {0, 50, 5}, {1, 50, 5}, {0, 50, 5}, {1, 50, 5}};
// Typed pictures first to k, three passes each, the last of them lastPasses.
Runs typedRange(int first, int k, int lastPasses) {
    Runs r;
    for (int i = first; i < k; ++i) r.push_back({i, 55, 3});
    r.push_back({k, 55, lastPasses});
    return r;
}
Runs typedUpTo(int k, int lastPasses) { return typedRange(0, k, lastPasses); }
// Holds 17 pictures x 3 = 51 passes, so loading starts at pass 25 + 51 = 76.
const Runs kTyping = typedUpTo(16, 3);
// 20 + 180 + 25 + 25 = 250 passes; picture 17 never appears (checked below).
const Runs kLoading = {{18, 50, 20}, {19, 50, 180}, {20, 50, 25}, {21, 50, 25}};
// After Escape, the expected cases show each later phase reduced to a single pass of its first
// picture.
const Runs kTypingOnce = {{0, 55, 1}};
const Runs kLoadingOnce = {{18, 50, 1}};

class IntroTest : public HeadlessTest {
protected:
    // Creates the 22 intro pictures and both sounds under a fresh folder, then makes it the
    // working directory, since the intro opens them by relative path.
    void SetUp() override {
        HeadlessTest::SetUp();
        dir_ = tempDir();
        for (int i = 0; i < 22; ++i) {
            std::vector<uint32_t> px(64, colourOf(i));
            std::string path = dir_ + "/Gfx/C64intro/bearbeitet/" + std::to_string(i) + ".png";
            fs::create_directories(fs::path(path).parent_path());
            ASSERT_TRUE(plat::savePNG(path, 8, 8, px.data()));
        }
        writeFile(dir_ + "/Sfx/tasta.wav", wavBytes());
        writeFile(dir_ + "/Sfx/c64load.wav", wavBytes());
        oldDir_ = fs::current_path();
        fs::current_path(dir_);
    }
    // Restores the saved directory so later tests do not run inside this temporary one.
    void TearDown() override {
        fs::current_path(oldDir_);
        HeadlessTest::TearDown();
    }

    struct Pass {
        int picture;
        int64_t clock;
        // Read at present time, so the count shows which sounds had started or stopped before this
        // pass was shown.
        size_t sounds;  // sound events so far
    };

    // Plays the intro, pressing Escape after the passes listed (-1: before it
    // starts), and records every pass.
    void play(const std::vector<int>& escapes = {}) {
        int pass = 0;
        // A -1 entry is pressed before the intro starts, so its very first pass already sees
        // Escape.
        for (int e : escapes)
            if (e < 0) plat::inject::press(plat::kKeyEscape);
        // The hook checks that this mark survives every present, so no pass clears the frame.
        plat::drawRect(100, 100, 4, 4);  // a mark the intro's pictures do not cover
        // Runs at each present: it records the pass, then presses any Escape scheduled after it,
        // which takes effect for the following pass.
        plat::test::setPresentHook([&] {
            passes.push_back({pictureOf(plat::framePixel(0, 0)), plat::millis(), plat::test::soundEvents().size()});
            EXPECT_EQ(plat::framePixel(101, 101), 0xFFFFFFFFu) << "frame cleared in pass " << pass;
            for (int e : escapes)
                if (e == pass) plat::inject::press(plat::kKeyEscape);
            ++pass;
        });
        start = plat::millis();
        playIntro();
        end = plat::millis();
        plat::test::setPresentHook(nullptr);
    }

    // The delay of pass i is the next pass's clock minus its own, and the last pass runs to end.
    // Equal neighbours merge: presents at 50, 100 and 150 of picture 1 with end 200 give {1, 50
    // ms, x3}.
    Runs runs() const {
        Runs r;
        for (size_t i = 0; i < passes.size(); ++i) {
            int delay = int((i + 1 < passes.size() ? passes[i + 1].clock : end) - passes[i].clock);
            if (!r.empty() && r.back().picture == passes[i].picture && r.back().delay == delay)
                ++r.back().passes;
            else
                r.push_back({passes[i].picture, delay, 1});
        }
        return r;
    }

    std::string dir_;
    fs::path oldDir_;
    std::vector<Pass> passes;
    int64_t start = 0, end = 0;
};

int totalMs(const Runs& runs) {
    // Matches the first present arriving 50 ms after start, as the next test checks.
    int ms = 50;  // the pause after loading
    for (const Run& r : runs) ms += r.delay * r.passes;
    return ms;
}

struct EscapeCase {
    const char* name;
    std::vector<int> escapes;  // pass numbers counted over the whole intro
    Runs expected;
};

}  // namespace

TEST_F(IntroTest, PicturesDelaysAndSoundsForEscapeTimings) {
    const EscapeCase cases[] = {
        {"no key", {}, kBlinking + kTyping + kLoading},
        {"while loading", {-1}, Runs{{1, 50, 1}} + kTypingOnce + kLoadingOnce},
        {"blinking, pass 7", {7}, Runs{{1, 50, 5}, {0, 50, 3}} + kTypingOnce + kLoadingOnce},
        {"last blinking pass", {24}, kBlinking + kTypingOnce + kLoadingOnce},
        {"first typing pass", {25}, kBlinking + kTypingOnce + kLoadingOnce},
        {"typing at k = 5", {25 + 15}, kBlinking + typedUpTo(5, 1) + kLoadingOnce},
        {"loading, pass 100", {76 + 100}, kBlinking + kTyping + Runs{{18, 50, 20}, {19, 50, 81}}},
        {"last loading pass", {76 + 249}, kBlinking + kTyping + kLoading},
        {"several presses", {-1, 0, 0, 3, 26, 77}, Runs{{1, 50, 1}} + kTypingOnce + kLoadingOnce},
        {"twice in one phase", {2, 3}, Runs{{1, 50, 3}} + kTypingOnce + kLoadingOnce},
    };
    // Resets recorded passes, sound events and input so that one case's presses and sounds do not
    // leak into the next.
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        passes.clear();
        plat::test::clearSoundEvents();
        plat::test::resetInput();
        play(c.escapes);

        EXPECT_EQ(runs(), c.expected);
        EXPECT_EQ(end - start, totalMs(c.expected));
        for (const Pass& p : passes) EXPECT_NE(p.picture, 17);

        // The typing sound lasts phase 2, the loading sound phase 3.
        const auto& ev = plat::test::soundEvents();
        // Each case, even one escaped at once, plays and stops each sound exactly once.
        ASSERT_EQ(ev.size(), 4u);
        const std::string typing = "play Sfx/tasta.wav ", loading = "play Sfx/c64load.wav ";
        ASSERT_EQ(ev[0].compare(0, typing.size(), typing), 0) << ev[0];
        // The text after the played path must reappear in the matching stop event.
        EXPECT_EQ(ev[1], "stop " + ev[0].substr(typing.size()));
        ASSERT_EQ(ev[2].compare(0, loading.size(), loading), 0) << ev[2];
        EXPECT_EQ(ev[3], "stop " + ev[2].substr(loading.size()));
        for (size_t i = 0; i < passes.size(); ++i) {
            int delay = int((i + 1 < passes.size() ? passes[i + 1].clock : end) - passes[i].clock);
            // A 55 ms delay marks a typing pass (one event: typing started). A non-typing pass
            // after sound has begun is a loading pass (three events). Blinking passes have zero.
            bool typingPass = delay == 55;
            bool loadingPass = !typingPass && i > 0 && passes[i - 1].sounds >= 1;
            size_t soundsNow = typingPass ? 1 : loadingPass ? 3 : 0;
            EXPECT_EQ(passes[i].sounds, soundsNow) << "pass " << i;
        }
    }
}

TEST_F(IntroTest, LastsAboutSixteenAndAHalfSecondsWithoutKeys) {
    play();
    EXPECT_EQ(passes.size(), 326u);
    // 25 x 50 + 51 x 55 + 250 x 50 + 50 = 1250 + 2805 + 12500 + 50 = 16605.
    EXPECT_EQ(end - start, 16605);
    EXPECT_EQ(passes.front().clock - start, 50);
}

TEST_F(IntroTest, SoundsPlayEvenWithSoundEffectsOff) {
    // With sound effects switched off, the intro still plays and stops both of its sounds.
    soundOn = 0;
    play({-1});
    EXPECT_EQ(plat::test::soundEvents().size(), 4u);
}

TEST_F(IntroTest, LeavesTheLastPictureAHiddenPointerAndNoKeys) {
    plat::showPointer();
    int pass = 0;
    plat::test::setPumpHook([&] {
        // The pass++ == 0 test makes the injection happen once, on the first pump after something
        // has been presented.
        if (plat::presentCount() > 0 && pass++ == 0) {
            plat::inject::press(plat::kKeyA);
            plat::inject::typeChar('a');
            plat::inject::requestClose();
        }
    });
    play();
    plat::test::setPumpHook(nullptr);
    EXPECT_FALSE(plat::pointerVisible());
    EXPECT_EQ(plat::nextChar(), 0);
    EXPECT_EQ(plat::keyHits(plat::kKeyA), 0);
    EXPECT_TRUE(plat::closeRequested());  // left for the main loop
    // The intro leaves picture 21 on screen with the mark intact.
    EXPECT_EQ(pictureOf(plat::framePixel(0, 0)), 21);
    EXPECT_EQ(plat::framePixel(101, 101), 0xFFFFFFFFu);
}

TEST_F(IntroTest, HoldsOnePictureFileAtATimeHoweverLargeTheyAre) {
    // Noise does not compress: each file is about as large as its pixels.
    // Pixel (0, 0) still tells which picture is on the screen, and the
    // pictures leave the mark at (100, 100) uncovered.
    constexpr int kWidth = 64, kHeight = 256;
    // The fixed seed keeps the file sizes the same on every run.
    std::mt19937 noise(7);
    size_t largestFile = 0, allFiles = 0;
    for (int i = 0; i < 22; ++i) {
        std::vector<uint32_t> px(kWidth * kHeight);
        for (uint32_t& p : px) p = 0xFF000000u | (noise() & 0xFFFFFFu);
        // Only pixel (0, 0) carries the picture's colour, so pictureOf still works.
        px[0] = colourOf(i);
        const std::string path = "Gfx/C64intro/bearbeitet/" + std::to_string(i) + ".png";
        ASSERT_TRUE(plat::savePNG(path, kWidth, kHeight, px.data()));
        largestFile = std::max(largestFile, size_t(fs::file_size(path)));
        allFiles += size_t(fs::file_size(path));
    }
    // 64 x 256 x 4 = 65536 bytes for one decoded picture.
    const size_t decoded = size_t(kWidth) * kHeight * 4;
    // Reserving room for 400 records (326 are needed) keeps the passes vector from reallocating
    // while the ceiling is counting.
    passes.reserve(400);
    size_t mostHeld = 0;
    {
        // The ceiling equals the total size of all the files, so holding every file at once ends
        // in bad_alloc.
        testing_support::HeldCeiling ceiling(allFiles);
        try {
            play();
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "the intro held all its files at once";
        }
        mostHeld = ceiling.mostHeld();
    }
    // One file and the picture made from it, and a little besides.
    EXPECT_LE(mostHeld, largestFile + decoded + (16 << 10)) << "of " << allFiles << " bytes of files";
    EXPECT_EQ(runs(), kBlinking + kTyping + kLoading);
}

TEST_F(IntroTest, MissingFilesAreLeftOutAndLogged) {
    fs::remove("Gfx/C64intro/bearbeitet/19.png");
    fs::remove("Gfx/C64intro/bearbeitet/0.png");
    fs::remove("Sfx/tasta.wav");
    play();
    // Without picture 0 the cursor's off passes and the first typed picture
    // leave the frame as it was; without 19 picture 18 stays on.
    const Runs expected = Runs{{1, 50, 25}, {1, 55, 6}} + typedRange(2, 16, 3) +
                          Runs{{18, 50, 200}, {20, 50, 25}, {21, 50, 25}};
    EXPECT_EQ(runs(), expected);
    const auto& ev = plat::test::soundEvents();
    // Only the loading sound plays and stops.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].rfind("play Sfx/c64load.wav ", 0), 0u) << ev[0];
    std::string log;
    for (const std::string& line : plat::debugLogLines()) log += line + "\n";
    EXPECT_NE(log.find("Gfx/C64intro/bearbeitet/0.png"), std::string::npos) << log;
    EXPECT_NE(log.find("Gfx/C64intro/bearbeitet/19.png"), std::string::npos) << log;
    EXPECT_NE(log.find("Sfx/tasta.wav"), std::string::npos) << log;
    // The loading sound was found, so it must not be logged.
    EXPECT_EQ(log.find("Sfx/c64load.wav"), std::string::npos) << log;
}
