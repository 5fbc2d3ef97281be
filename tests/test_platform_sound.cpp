// Sound effects: WAV and Ogg Vorbis decoded with their channels, rate and
// length; files that cannot be loaded give nothing; headless plays are recorded.
#include <cstdint>

#include "platform/sound.h"
#include "support/harness.h"
#include "support/process.h"

using testing_support::HeadlessTest;
using testing_support::tempDir;
using testing_support::writeFile;

namespace {

void put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    put16(s, uint16_t(v & 0xFFFF));
    put16(s, uint16_t(v >> 16));
}

// A PCM WAV file of `frames` frames of a rising saw.
std::string wav(int channels, int rate, int bits, int frames) {
    const int bytesPerSample = bits / 8;
    std::string samples;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) samples += char((f * 7 + c * 50) & 0xFF);
            else put16(samples, uint16_t(f * 300 - 15000 + c * 1000));
        }
    std::string s = "RIFF";
    put32(s, uint32_t(36 + samples.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);  // PCM
    put16(s, uint16_t(channels));
    put32(s, uint32_t(rate));
    put32(s, uint32_t(rate * channels * bytesPerSample));
    put16(s, uint16_t(channels * bytesPerSample));
    put16(s, uint16_t(bits));
    s += "data";
    put32(s, uint32_t(samples.size()));
    return s + samples;
}

struct WavCase {
    int channels, rate, bits, frames;
};

}  // namespace

TEST_F(HeadlessTest, WavFilesDecodeWithChannelsRateAndFrames) {
    for (WavCase c : {WavCase{2, 22050, 16, 100}, WavCase{1, 11025, 8, 50}, WavCase{1, 44100, 16, 4410}}) {
        std::string path = tempDir() + "/s.wav";
        writeFile(path, wav(c.channels, c.rate, c.bits, c.frames));
        plat::SoundPtr s = plat::loadSound(path);
        ASSERT_TRUE(s) << c.bits << " bit";
        EXPECT_EQ(plat::soundChannels(s), c.channels);
        EXPECT_EQ(plat::soundRate(s), c.rate);
        EXPECT_EQ(plat::soundFrames(s), size_t(c.frames));
        EXPECT_EQ(plat::soundPath(s), path);
    }
}

TEST_F(HeadlessTest, OggVorbisDecodesWithChannelsRateAndFrames) {
    // Encoded here by the command-line encoder when the machine has it.
    std::string dir = tempDir();
    writeFile(dir + "/in.wav", wav(2, 22050, 16, 22050));
    testing_support::ProcessResult r =
        testing_support::runProgram({"oggenc", "-Q", "-o", dir + "/tune.ogg", dir + "/in.wav"});
    if (!r.started || r.exitCode != 0) GTEST_SKIP() << "oggenc is not installed";
    plat::SoundPtr s = plat::loadSound(dir + "/tune.ogg");
    ASSERT_TRUE(s);
    EXPECT_EQ(plat::soundChannels(s), 2);
    EXPECT_EQ(plat::soundRate(s), 22050);
    EXPECT_EQ(plat::soundFrames(s), 22050u);
}

TEST_F(HeadlessTest, SoundsThatCannotBeLoadedAreNull) {
    std::string dir = tempDir();
    std::string good = wav(1, 8000, 16, 400);
    writeFile(dir + "/garbage.wav", std::string(500, '\x5a'));
    writeFile(dir + "/fake.ogg", "OggS" + std::string(500, '\x01'));
    writeFile(dir + "/cut.wav", good.substr(0, 30));
    writeFile(dir + "/empty.wav", "");
    for (const char* name : {"missing.wav", "garbage.wav", "fake.ogg", "cut.wav", "empty.wav"})
        EXPECT_EQ(plat::loadSound(dir + "/" + name), nullptr) << name;
}

TEST_F(HeadlessTest, HeadlessPlaysAndStopsAreRecorded) {
    std::string path = tempDir() + "/hit.wav";
    writeFile(path, wav(1, 8000, 16, 80));
    plat::SoundPtr s = plat::loadSound(path);
    ASSERT_TRUE(s);
    int a = plat::playSound(s);
    int b = plat::playSound(s);
    EXPECT_GE(a, 0);
    EXPECT_NE(a, b);  // sounds overlap on their own channels
    EXPECT_EQ(plat::playSound(nullptr), -1);
    plat::stopChannel(a);
    EXPECT_EQ(plat::test::soundEvents(),
              (std::vector<std::string>{"play " + path + " " + std::to_string(a),
                                        "play " + path + " " + std::to_string(b), "stop " + std::to_string(a)}));
}
