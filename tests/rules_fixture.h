// A castaway on a sand island with both effect sounds on, and short ways to
// give it orders and read back what they did.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "game/raft.h"
#include "support/harness.h"

namespace rules_test {

// A tiny 8-bit mono WAV, enough for the platform to load a sound.
inline std::string tinyWav() {
    // Little-endian bytes, least significant first, as RIFF requires; for example 52 becomes 0x34,
    // 0, 0, 0.
    auto u32 = [](uint32_t v) {
        return std::string{char(v & 255), char((v >> 8) & 255), char((v >> 16) & 255), char(v >> 24)};
    };
    auto u16 = [](uint16_t v) { return std::string{char(v & 255), char(v >> 8)}; };
    // Sixteen samples at 128, the midpoint of unsigned 8-bit PCM, so the sound is silent.
    std::string data(16, char(128));
    // The RIFF size counts all bytes after its own 8-byte header: 4 for "WAVE", 24 for the fmt
    // chunk and 8 for the data header make 36, plus 16 samples gives 52. The format is PCM (1),
    // one channel, 8000 Hz, 8000 bytes a second, 1-byte blocks, 8 bits.
    return "RIFF" + u32(36 + uint32_t(data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) +
           u32(8000) + u32(8000) + u16(1) + u16(8) + "data" + u32(uint32_t(data.size())) + data;
}

class RulesTest : public testing_support::HeadlessTest {
protected:
    // The castaway's fixed cell; fillNeighbours aims at these constants, not at the castaway's
    // current position.
    static constexpr int kX = 10, kY = 10;

    // SetUp order matters: the base SetUp resets the globals and installs the scripted random
    // source, makeMap then creates the castaway if none exists, so SetPos must come after it; both
    // sounds live in a fresh temporary folder so sounds() can tell them apart by file name, and
    // ASSERT_TRUE ends the test at once when either fails to load.
    void SetUp() override {
        HeadlessTest::SetUp();
        makeMap(TILESAND);
        player->SetPos(kX, kY);
        std::string dir = testing_support::tempDir();
        testing_support::writeFile(dir + "/chose.wav", tinyWav());
        testing_support::writeFile(dir + "/confirm.wav", tinyWav());
        sndChose = plat::loadSound(dir + "/chose.wav");
        sndConfirm = plat::loadSound(dir + "/confirm.wav");
        ASSERT_TRUE(sndChose && sndConfirm);
        soundOn = 1;
        gameState = STATEPLAY;
    }

    // A reference into the map at the castaway's current position, so an assignment changes the
    // map itself.
    int& cell(int layer) { return karte->at(player->x, player->y, layer); }
    int& cellAt(int x, int y, int layer) { return karte->at(x, y, layer); }
    int* inv() { return player->inventory; }
    // Writes the kinds into slots 0, 1, 2 and so on in order; slots past the list keep what they
    // held.
    void give(std::initializer_list<int> kinds) {
        int i = 0;
        for (int k : kinds) player->inventory[i++] = k;
    }

    // One frame's orders, as the input step hands them over.
    void act(int order) {
        player->order = order;
        player->action();
    }
    // Fills both picks from the named slots, as the input step would, then runs one frame;
    // picksCleared reads back whether the frame reset them.
    void combine(int slot1, int slot2) {
        player->combine1 = player->inventory[slot1];
        player->combine1slot = slot1;
        player->combine2 = player->inventory[slot2];
        player->combine2slot = slot2;
        act(TPlayer::DOACTIONCOMBINERUN);
    }
    // Only the first pick is set; the second keeps whatever it held before.
    void use(int slot) {
        player->combine1 = player->inventory[slot];
        player->combine1slot = slot;
        act(TPlayer::DOACTIONUSERUN);
    }
    void dropFrom(int slot) {
        player->combine1 = player->inventory[slot];
        player->combine1slot = slot;
        act(TPlayer::DOACTIONDROPRUN);
    }

    // One entry per message, in the order messageList holds them.
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const Tmessage& m : messageList) t.push_back(m.txt);
        return t;
    }
    std::vector<int> durations() const {
        std::vector<int> d;
        for (const Tmessage& m : messageList) d.push_back(m.duration);
        return d;
    }
    // "chose" / "confirm" for each effect played, in order.
    std::vector<std::string> sounds() const {
        std::vector<std::string> s;
        // Any other event is kept as it stands, so an unexpected sound shows up in a comparison.
        for (const std::string& e : plat::test::soundEvents()) {
            if (e.find("/chose.wav") != std::string::npos) s.push_back("chose");
            else if (e.find("/confirm.wav") != std::string::npos) s.push_back("confirm");
            else s.push_back(e);
        }
        return s;
    }
    // Kinds 0 and slots -1 count as cleared.
    bool picksCleared() const {
        return player->combine1 == 0 && player->combine1slot == -1 && player->combine2 == 0 &&
               player->combine2slot == -1;
    }
    // Fills the eight neighbours of the castaway's cell so no fruit can fall.
    void fillNeighbours(int kind) {
        // Skipping dx == dy == 0 leaves the castaway's own cell untouched and fills exactly eight
        // cells.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx || dy) cellAt(kX + dx, kY + dy, LAYEROBJECT) = kind;
    }
};

using Strings = std::vector<std::string>;

// One case of the stone test: the scripted roll, the object kind the stone becomes (0 for none),
// and the message expected. The table takes both ends of each band: 1-9, 10-19, 20-39, 40-64 and
// 65-100.
struct StoneRoll {
    int roll;
    int becomes;
    const char* text;
};

// Every boundary of the hammer's roll on a stone.
inline const StoneRoll kStoneRolls[] = {
    {1, 0, "Oweh! Das war zu dolle!"},
    {9, 0, "Oweh! Das war zu dolle!"},
    {10, FEUERSTEIN, "Da fliegen ja voll die Funken!"},
    {19, FEUERSTEIN, "Da fliegen ja voll die Funken!"},
    {20, SCHIEFER, "Hm... Sehr scharfe Kanten hat dieses Gestein."},
    {39, SCHIEFER, "Hm... Sehr scharfe Kanten hat dieses Gestein."},
    {40, EISENERZ, "Dieses Glitzern... ich denke das ist Eisenerz."},
    {64, EISENERZ, "Dieses Glitzern... ich denke das ist Eisenerz."},
    {65, STEINBROCKEN, "Stein bleibt Stein, auch wenn man ihn verdrischt."},
    {100, STEINBROCKEN, "Stein bleibt Stein, auch wenn man ihn verdrischt."},
};

// Makes gtest print a parameter as "roll 40" in place of its raw bytes.
inline void PrintTo(const StoneRoll& r, std::ostream* os) { *os << "roll " << r.roll; }

// Gives test names such as "Roll40"; every roll in the table differs, so the names are unique.
inline std::string rollName(const ::testing::TestParamInfo<StoneRoll>& info) {
    return "Roll" + std::to_string(info.param.roll);
}

}  // namespace rules_test
