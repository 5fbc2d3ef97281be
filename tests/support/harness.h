// Test support: a headless platform with the manual clock, scripted input
// and scripted random numbers, and a fresh game state for every test.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

// The program-wide state that every test starts afresh.
#include "game/critter.h"
#include "game/karte.h"
#include "game/message.h"
#include "game/player.h"
#include "game/state.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "platform/testing.h"
#include "support/datatree.h"
#include "world/objekt.h"

namespace testing_support {

// Where the built data tree lies (copied from assets/ by the build).
std::string distDir();
// A fresh temporary folder, removed at the end of the test program.
std::string tempDir();
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// The names in a folder (hidden ones included), sorted.
std::vector<std::string> filesIn(const std::string& dir);

// Polls until cond holds and says whether it did. The bound only keeps a
// fault from hanging the test: a busy machine never comes near it.
bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 30000);

// Small fixtures written on demand.
// A picture of one colour (ARGB), parent folders created.
void writeSolidPNG(const std::string& path, int width, int height, uint32_t argb);
// A short silent 8-bit mono WAV.
void writeSilentWav(const std::string& path);
// A 16-bit mono WAV at 22050 Hz of a sine at the given peak (of 32767).
void writeToneWav(const std::string& path, double frequency, double seconds, int amplitude);
// A 64 x 64 terrain picture of one colour with an empty object map file and
// a critter file with the given lines beside it (file names by mapName).
void writeMapFixture(const std::string& picturePath, uint32_t argb, const std::string& critterLines = "0\n0\n");

// Random numbers from a script; when it runs dry, the test fails.
class ScriptedRandom {
public:
    void push(std::initializer_list<int> rolls) { rolls_.insert(rolls_.end(), rolls); }
    void install();
    size_t left() const { return rolls_.size(); }
    const std::vector<int>& asked() const { return asked_; }  // the n of each call
private:
    std::deque<int> rolls_;
    std::vector<int> asked_;
};

// Headless platform, manual clock at 100000 ms, fresh globals and input.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A 64 x 64 map of one ground kind with the object layer empty.
    void makeMap(int ground);
    // Loads the shipped pictures (gfx/...) from the data tree.
    void loadShippedPictures();
    ScriptedRandom rng;
};

}  // namespace testing_support
