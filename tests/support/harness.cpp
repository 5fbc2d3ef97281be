/*
 * Implements the test support: temporary folders under one root that is removed when the program
 * ends, file helpers, writers for small WAV and map fixtures, the scripted random source, and the
 * HeadlessTest fixture. HeadlessTest::SetUp brings up the headless platform on the manual clock,
 * clears input, hooks, sound events and the debug log, opens a display, resets the game globals
 * and installs the script as the random source. TearDown removes the source and hooks and resets
 * the globals again, so no test sees another's state. makeMap and loadShippedPictures are meant to
 * be called after SetUp.
 */
#include "support/harness.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "game/game.h"
#include "game/raft.h"

namespace fs = std::filesystem;

namespace testing_support {

std::string distDir() { return DIST_DIR; }

namespace {
struct TempRoot {
    std::string path;
    // A static object: its destructor removes the whole temporary tree when the program ends, with
    // errors ignored through ec.
    ~TempRoot() {
        if (!path.empty()) {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
};
TempRoot g_tempRoot;
int g_tempCount = 0;
}  // namespace

std::string tempDir() {
    // The root is made on the first call only; later calls return t1, t2 and so on below it.
    if (g_tempRoot.path.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "wrackholm-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable, nul-ended copy of the
        // template.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (!::mkdtemp(buf.data())) std::abort();
        g_tempRoot.path = buf.data();
    }
    std::string dir = g_tempRoot.path + "/t" + std::to_string(++g_tempCount);
    fs::create_directories(dir);
    return dir;
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    // An existing file is truncated; a failed write goes unreported.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool waitUntil(const std::function<bool()>& cond, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        // The condition is checked once more after the deadline, so one that became true during
        // the last 20 ms sleep still counts.
        if (std::chrono::steady_clock::now() > deadline) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void writeSolidPNG(const std::string& path, int width, int height, uint32_t argb) {
    fs::create_directories(fs::path(path).parent_path());
    std::vector<uint32_t> pixels(size_t(width) * height, argb);
    // ADD_FAILURE marks the test failed but lets it go on.
    if (!plat::savePNG(path, width, height, pixels.data())) ADD_FAILURE() << "cannot write " << path;
}

namespace {
// A PCM WAV file: mono, `bits` 8 or 16, around the given sample bytes.
std::string monoWav(uint32_t rate, uint16_t bits, const std::string& samples) {
    std::string w;
    auto u32 = [&w](uint32_t v) { for (int i = 0; i < 4; ++i) w += char((v >> (8 * i)) & 0xFF); };
    auto u16 = [&w](uint16_t v) { w += char(v & 0xFF); w += char(v >> 8); };
    w += "RIFF";
    u32(uint32_t(36 + samples.size()));
    w += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    // Byte rate and block align follow from the bit depth: 22050 Hz at 16 bits gives 44100 bytes a
    // second and 2-byte blocks.
    u32(rate * bits / 8);
    u16(bits / 8);
    u16(bits);
    w += "data";
    u32(uint32_t(samples.size()));
    return w + samples;
}
}  // namespace

void writeSilentWav(const std::string& path) {
    // 80 bytes at 0x80, the 8-bit midpoint, make 10 ms of silence at 8000 Hz.
    writeFile(path, monoWav(8000, 8, std::string(80, char(0x80))));
}

void writeToneWav(const std::string& path, double frequency, double seconds, int amplitude) {
    const uint32_t rate = 22050;
    std::string samples;
    // The sample count is truncated: 0.5 s gives 11025 samples. Each value is rounded to int16 and
    // stored little-endian, so -1 is written as 0xFF, 0xFF.
    for (int i = 0; i < int(seconds * rate); ++i) {
        auto v = uint16_t(int16_t(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate))));
        samples += char(v & 0xFF);
        samples += char(v >> 8);
    }
    writeFile(path, monoWav(rate, 16, samples));
}

void writeMapFixture(const std::string& picturePath, uint32_t argb, const std::string& critterLines) {
    writeSolidPNG(picturePath, 64, 64, argb);
    // Only the file name follows the rule; the folders stay as they are.
    const fs::path p(picturePath);
    const std::string name = p.filename().string();
    // The object map is kObjectMapBytes zero bytes.
    writeFile((p.parent_path() / mapName(name, ".map")).string(), std::string(kObjectMapBytes, '\0'));
    writeFile((p.parent_path() / mapName(name, ".critter")).string(), critterLines);
}

void ScriptedRandom::install() {
    // The lambda captures this, so the ScriptedRandom must outlive its installation; TearDown
    // removes it. Every n is recorded, even when the script is empty. In that case the test fails
    // and 1 is returned. A scripted roll is returned as it stands, without being checked against
    // n.
    plat::setRandomSource([this](int n) {
        asked_.push_back(n);
        if (rolls_.empty()) {
            ADD_FAILURE() << "a random number from 1 to " << n << " was drawn but none was scripted";
            return 1;
        }
        int r = rolls_.front();
        rolls_.pop_front();
        return r;
    });
}

void HeadlessTest::SetUp() {
    plat::init({true});
    plat::useManualClock(100000);
    plat::test::resetInput();
    plat::test::setPresentHook(nullptr);
    plat::test::clearSoundEvents();
    plat::clearDebugLog();
    plat::setCentreHandle(false);
    plat::openDisplay(640, 480, 0, 60);
    resetGameGlobals();
    fillObjectKinds();
    rng.install();
}

void HeadlessTest::TearDown() {
    plat::setRandomSource(nullptr);
    plat::test::setPresentHook(nullptr);
    plat::test::setPumpHook(nullptr);
    resetGameGlobals();
}

void HeadlessTest::makeMap(int ground) {
    // A 64 x 64 map with three layers; only the ground layer is written. An existing castaway is
    // kept with its state.
    karte = TKarte::Create(64, 64, 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) karte->at(x, y, LAYERGROUND) = ground;
    if (!player) player = std::make_unique<TPlayer>();
}

void HeadlessTest::loadShippedPictures() {
    std::string cwd = fs::current_path().string();
    // loadPlayAssets reads paths relative to the working folder, so that folder is switched to the
    // data tree and then put back.
    fs::current_path(distDir());
    loadPlayAssets();
    fs::current_path(cwd);
}

}  // namespace testing_support
