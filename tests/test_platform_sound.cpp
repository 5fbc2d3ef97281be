// Sound effects: WAV and Ogg Vorbis decoded with their channels, rate and
// length; files that cannot be loaded give nothing; headless plays are recorded.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/sound.h"
#include "support/alloc_ceiling.h"
#include "support/harness.h"
#include "support/ogg_rate.h"
#include "support/process.h"
#include "support/sdl_allocations.h"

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

// A chunk of a RIFF file, padded to an even length.
std::string riffChunk(const std::string& id, const std::string& body) {
    std::string s = id;
    put32(s, uint32_t(body.size()));
    s += body;
    if (body.size() % 2) s += '\0';
    return s;
}

// A WAV file of the given samples, interleaved: PCM (tag 1) or float (tag
// 3); `before` holds the chunks between the format and the data.
std::string wavFile(int channels, int rate, int bits, const std::string& samples, const std::string& before = "",
                    uint16_t tag = 1) {
    const int bytesPerSample = bits / 8;
    std::string s = "RIFF";
    put32(s, uint32_t(36 + before.size() + samples.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, tag);
    put16(s, uint16_t(channels));
    put32(s, uint32_t(rate));
    put32(s, uint32_t(rate * channels * bytesPerSample));
    put16(s, uint16_t(channels * bytesPerSample));
    put16(s, uint16_t(bits));
    s += before;
    s += "data";
    put32(s, uint32_t(samples.size()));
    return s + samples;
}

// A PCM WAV file of `frames` frames of a rising saw.
std::string wav(int channels, int rate, int bits, int frames, const std::string& before = "") {
    std::string samples;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) samples += char((f * 7 + c * 50) & 0xFF);
            else put16(samples, uint16_t(f * 300 - 15000 + c * 1000));
        }
    return wavFile(channels, rate, bits, samples, before);
}

struct WavCase {
    int channels, rate, bits, frames;
    std::string before = "";  // chunks between the format and the data
};

void patch32(std::string& s, size_t at, uint32_t v) {
    std::string le;
    put32(le, v);
    s.replace(at, 4, le);
}

// An Ogg Vorbis file encoded by the command-line encoder, "" when the
// machine does not have it.
std::string oggFile(const std::string& dir, int channels, int rate, int frames) {
    writeFile(dir + "/in.wav", wav(channels, rate, 16, frames));
    testing_support::ProcessResult r =
        testing_support::runProgram({"oggenc", "-Q", "-o", dir + "/tune.ogg", dir + "/in.wav"});
    return r.started && r.exitCode == 0 ? dir + "/tune.ogg" : "";
}

}  // namespace

TEST_F(HeadlessTest, WavFilesDecodeWithChannelsRateAndFrames) {
    // Chunks of odd length are followed by a pad byte that is no chunk's.
    const WavCase cases[] = {{2, 22050, 16, 100}, {1, 11025, 8, 50}, {1, 44100, 16, 4410},
                             {1, 8000, 16, 400, riffChunk("LIST", "INFOx")},
                             {2, 11025, 8, 51, riffChunk("LIST", "INFOx") + riffChunk("junk", "abc")}};
    for (const WavCase& c : cases) {
        std::string path = tempDir() + "/s.wav";
        writeFile(path, wav(c.channels, c.rate, c.bits, c.frames, c.before));
        plat::SoundPtr s = plat::loadSound(path);
        ASSERT_TRUE(s) << c.bits << " bit";
        EXPECT_EQ(plat::test::soundChannels(s), c.channels);
        EXPECT_EQ(plat::test::soundRate(s), c.rate);
        EXPECT_EQ(plat::test::soundFrames(s), size_t(c.frames));
        EXPECT_EQ(plat::test::soundPath(s), path);
    }
}

TEST_F(HeadlessTest, OggVorbisDecodesWithChannelsRateAndFrames) {
    std::string ogg = oggFile(tempDir(), 2, 22050, 22050);
    if (ogg.empty()) GTEST_SKIP() << "oggenc is not installed";
    plat::SoundPtr s = plat::loadSound(ogg);
    ASSERT_TRUE(s);
    EXPECT_EQ(plat::test::soundChannels(s), 2);
    EXPECT_EQ(plat::test::soundRate(s), 22050);
    EXPECT_EQ(plat::test::soundFrames(s), 22050u);
}

TEST_F(HeadlessTest, SoundsThatCannotBeLoadedAreNull) {
    std::string dir = tempDir();
    std::string good = wav(1, 8000, 16, 400);
    writeFile(dir + "/garbage.wav", std::string(500, '\x5a'));
    writeFile(dir + "/fake.ogg", "OggS" + std::string(500, '\x01'));
    writeFile(dir + "/cut.wav", good.substr(0, 30));
    writeFile(dir + "/empty.wav", "");
    writeFile(dir + "/folder.wav/inside", good);
    ASSERT_EQ(::mkfifo((dir + "/fifo.wav").c_str(), 0600), 0);  // a load must not wait for a writer
    // 300 MB (sparse) of 8 channels at 384 kHz: small once converted, but
    // a file beyond what any sound may take is not read at all.
    std::string huge = wav(8, 384000, 32, 0);
    patch32(huge, 40, uint32_t(300) << 20);
    writeFile(dir + "/huge.wav", huge);
    std::filesystem::resize_file(dir + "/huge.wav", huge.size() + (uint64_t(300) << 20));
    // Format chunks SDL refuses: a block of 4 bytes for a frame of 2, no channels.
    std::string blocks = good, silent = good;
    blocks[32] = 4;
    silent[22] = 0;
    writeFile(dir + "/blocks.wav", blocks);
    writeFile(dir + "/nochannels.wav", silent);
    for (const char* name : {"missing.wav", "garbage.wav", "fake.ogg", "cut.wav", "empty.wav", "folder.wav", "fifo.wav",
                             "huge.wav", "blocks.wav", "nochannels.wav"})
        EXPECT_EQ(plat::loadSound(dir + "/" + name), nullptr) << name;
}

TEST_F(HeadlessTest, AWavChunkClaimingMoreThanTheFileHoldsTakesNoMoreMemory) {
    // Chunk lengths of 2 GB in files of a few hundred bytes: the data chunk
    // reads what the file holds, whether read by us (16 bits) or by SDL
    // (24 bits); a format chunk that swallows the rest of the file leaves no
    // data to play. Nothing is allocated on the claim's word.
    std::string dataClaims = wav(1, 8000, 16, 400);
    patch32(dataClaims, 40, 0x7FFFFF00u);
    std::string sdlDataClaims = wavFile(1, 8000, 24, std::string(400 * 3, '\x10'));
    patch32(sdlDataClaims, 40, 0x7FFFFF00u);
    std::string formatClaims = wav(1, 8000, 16, 400);
    patch32(formatClaims, 16, 0x7FFFFF00u);
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {{"data", dataClaims, true}, {"data read by SDL", sdlDataClaims, true}, {"format", formatClaims, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = tempDir() + "/claims.wav";
        writeFile(path, c.bytes);
        plat::SoundPtr s;
        {
            testing_support::AllocationCeiling ceiling(1 << 20);
            testing_support::SdlAllocations sdl;
            s = plat::loadSound(path);
            EXPECT_LT(ceiling.largestRequest(), size_t(1) << 20);
            EXPECT_LT(sdl.largest(), size_t(1) << 20);
        }
        EXPECT_EQ(s != nullptr, c.loads);
        if (c.loads) {
            EXPECT_EQ(plat::test::soundFrames(s), 400u);
        }
    }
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

namespace {
// The real platform on SDL's dummy drivers: the mixer is open, so every
// sound is converted to its format when it is loaded.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        plat::init({false});
    }
    void TearDown() override { plat::shutdown(); }
};
}  // namespace

TEST_F(MixerTest, SoundsLoadInTheMixersFormatAndPlay) {
    std::string dir = tempDir();
    std::vector<std::string> paths;
    for (WavCase c : {WavCase{1, 11025, 16, 20000}, WavCase{2, 22050, 8, 300}, WavCase{2, 44100, 16, 441}}) {
        paths.push_back(dir + "/s" + std::to_string(paths.size()) + ".wav");
        writeFile(paths.back(), wav(c.channels, c.rate, c.bits, c.frames));
    }
    std::string ogg = oggFile(dir, 1, 22050, 5000);
    if (!ogg.empty()) paths.push_back(ogg);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        plat::SoundPtr s = plat::loadSound(path);
        ASSERT_TRUE(s);
        EXPECT_GE(plat::playSound(s), 0);
    }
    EXPECT_EQ(plat::test::soundFrames(plat::loadSound(paths[0])), 20000u) << "frames as decoded, not as mixed";
}

TEST_F(MixerTest, ConvertedSoundsKeepTheirWholeLengthAndLevel) {
    // A steady level, so that the converted samples show it up to the end.
    // The mixer plays 16-bit stereo at 44.1 kHz; a sound keeps the length
    // of converting it in one piece: frames * 44100 / rate, rounded down.
    // A short file is decoded by SDL whole. A long one is read from the file
    // a piece at a time where SDL takes its samples as they are (8, 16 and
    // 32 bits); 24 bits, which SDL widens, are decoded by SDL whole.
    const struct {
        int channels, rate, bits, frames;
        int16_t level;  // as the mixer's 16-bit samples
    } cases[] = {{1, 22050, 16, 1323, 12000}, {1, 11025, 16, 5000, -9000}, {2, 44100, 16, 441, 3000},
                 {1, 8000, 8, 800, 16384},    {2, 48000, 24, 4800, -7000},  {1, 32000, 32, 3200, 5000}};
    for (const auto& c : cases) {
        for (const bool longFile : {false, true}) {
            SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.bits) + " bit" +
                         (longFile ? ", long" : ""));
            const int frameBytes = c.channels * c.bits / 8;
            const int fileFrames = longFile ? (96 << 10) / frameBytes : c.frames;  // long: past the whole-read size
            std::string samples;
            for (int i = 0; i < fileFrames * c.channels; ++i) {
                if (c.bits == 8) samples += char(0x80 + c.level / 256);
                else if (c.bits == 16) put16(samples, uint16_t(c.level));
                else if (c.bits == 24) samples += std::string{'\0', char(c.level & 0xFF), char(c.level >> 8)};
                else put32(samples, uint32_t(int32_t(c.level) * 65536));
            }
            std::string path = tempDir() + "/level.wav";
            writeFile(path, wavFile(c.channels, c.rate, c.bits, samples));
            std::vector<int16_t> mixed = plat::test::mixedSamples(plat::loadSound(path));
            const size_t frames = size_t(fileFrames) * 44100 / size_t(c.rate);
            ASSERT_EQ(mixed.size(), frames * 2);
            for (size_t at : {frames / 2, frames * 19 / 20}) {
                EXPECT_NEAR(mixed[2 * at], c.level, 64) << "frame " << at;
                EXPECT_NEAR(mixed[2 * at + 1], c.level, 64) << "frame " << at;
            }
        }
    }
}

namespace {
// Two seconds of a 440 Hz tone: mono at 22050 Hz (44100 frames) or stereo
// at 48000 Hz (96000 frames).
std::string toneOgg(const std::string& name = "tone_mono22050.ogg") {
    return testing_support::readFile(std::string(TEST_SOURCE_DIR) + "/audio/fixtures/" + name);
}

}  // namespace

TEST_F(MixerTest, ARateOutsideThoseInUseIsRefusedBeforeAnythingIsConverted) {
    // Small files whose converted samples would fit: only the rate refuses them.
    const std::string ogg = toneOgg();
    ASSERT_FALSE(ogg.empty());
    const struct {
        const char* name;
        std::string bytes;
        long rate;  // 0: refused
    } cases[] = {
        {"WAV at 1 Hz", wav(1, 1, 16, 50), 0},
        {"WAV at 999 Hz", wav(1, 999, 16, 50), 0},
        {"WAV at 1000 Hz", wav(1, 1000, 16, 50), 1000},
        {"WAV at 384000 Hz", wav(2, 384000, 16, 3840), 384000},
        {"WAV at 384001 Hz", wav(2, 384001, 16, 3840), 0},
        {"Ogg at 1 Hz", testing_support::withVorbisRate(ogg, 1), 0},
        {"Ogg at 999 Hz", testing_support::withVorbisRate(ogg, 999), 0},
        {"Ogg at 1000 Hz", testing_support::withVorbisRate(ogg, 1000), 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempDir() + "/sound";
        writeFile(path, c.bytes);
        testing_support::AllocationCeiling ceiling(64 << 20);
        plat::SoundPtr s = plat::loadSound(path);
        EXPECT_EQ(plat::test::soundRate(s), c.rate);
    }
}

namespace {
// The largest block SDL takes to convert pieces of 4096 frames, one after
// another, to the mixer's format (16-bit stereo at 44.1 kHz). Far above the
// mixer's rate SDL gathers small pieces into larger ones of its own, so a
// few pieces go in.
size_t largestForPieces(SDL_AudioFormat format, int channels, int rate) {
    testing_support::SdlAllocations sdl;
    SDL_AudioStream* conv = SDL_NewAudioStream(format, Uint8(channels), rate, AUDIO_S16SYS, 2, 44100);
    if (!conv) return 0;
    const std::vector<uint8_t> piece(4096 * size_t(channels) * SDL_AUDIO_BITSIZE(format) / 8);
    for (int i = 0; i < 4; ++i) SDL_AudioStreamPut(conv, piece.data(), int(piece.size()));
    SDL_FreeAudioStream(conv);
    return sdl.largest();
}
}  // namespace

TEST_F(MixerTest, ConvertingASoundAtAnyRateTakesSmallPieces) {
    // No more than 4096 frames go into the converter at once, nor come out
    // of it. At 1000 Hz each frame becomes 44.1 at the mixer's rate: 20 s of
    // it are 3.5 MB converted, and no piece of the work is more than a
    // little. Above the mixer's rate 4096 frames make fewer, and the work
    // takes no more than converting pieces of 4096 frames.
    const std::string ogg = toneOgg("tone_stereo48000.ogg");
    const struct {
        const char* name;
        std::string bytes;
        SDL_AudioFormat format;  // as the converter takes the samples
        int channels, rate;
        size_t frames;
    } cases[] = {{"WAV at 1000 Hz", wav(1, 1000, 16, 20000), AUDIO_S16LSB, 1, 1000, 20000},
                 {"Ogg at 1000 Hz", testing_support::withVorbisRate(ogg, 1000), AUDIO_S16SYS, 2, 1000, 96000},
                 {"WAV at 48000 Hz", wav(2, 48000, 16, 96000), AUDIO_S16LSB, 2, 48000, 96000},
                 {"WAV at 384000 Hz", wav(2, 384000, 16, 96000), AUDIO_S16LSB, 2, 384000, 96000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t bound = std::min(size_t(256) << 10, largestForPieces(c.format, c.channels, c.rate));
        const std::string path = tempDir() + "/sound";
        writeFile(path, c.bytes);
        testing_support::SdlAllocations sdl;
        plat::SoundPtr s = plat::loadSound(path);
        ASSERT_TRUE(s);
        EXPECT_EQ(plat::test::soundFrames(s), c.frames);
        EXPECT_EQ(plat::test::mixedSamples(s).size(), c.frames * 44100 / size_t(c.rate) * 2);
        EXPECT_LE(sdl.largest(), bound);
    }
}

TEST_F(MixerTest, APlainWavIsReadAPieceAtATimeBesideItsConvertedSamples) {
    // 10 s at 48 kHz: the file is larger than the sound at the mixer's 44.1
    // kHz, so a block of the whole file's size would show.
    // Every kind SDL hands over as it stands in the file goes so: PCM of 8,
    // 16 and 32 bits and 32-bit float.
    const size_t frames = 441000, converted = frames * 4;
    const struct {
        const char* name;
        int bits;
        uint16_t tag;
    } cases[] = {{"16 bit", 16, 1}, {"8 bit", 8, 1}, {"32 bit", 32, 1}, {"float", 32, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string samples;
        for (int i = 0; i < 480000 * 2; ++i) {
            const float level = float(i % 600 - 300) / 1000;
            if (c.tag == 3) {
                uint32_t bits;
                std::memcpy(&bits, &level, sizeof bits);
                put32(samples, bits);
            } else if (c.bits == 32) {
                put32(samples, uint32_t(int32_t(level * 2e9f)));
            }
        }
        const std::string path = tempDir() + "/long.wav";
        writeFile(path, c.bits == 32 ? wavFile(2, 48000, 32, samples, "", c.tag) : wav(2, 48000, c.bits, 480000));
        plat::SoundPtr s;
        {
            testing_support::AllocationCeiling ceiling(64 << 20);
            testing_support::SdlAllocations sdl;
            s = plat::loadSound(path);
            EXPECT_LE(ceiling.largestRequest(), converted);
            EXPECT_LE(sdl.largest(), size_t(256) << 10);
        }
        ASSERT_TRUE(s);
        EXPECT_EQ(plat::test::mixedSamples(s).size(), frames * 2);
    }
}

TEST_F(MixerTest, ASoundWhoseRateWouldBlowItUpIsRefusedBeforeConverting) {
    // 4000 frames at 1 Hz would be 44100 times as many at the mixer's rate.
    std::string path = tempDir() + "/slow.wav";
    writeFile(path, wav(1, 1, 16, 4000));
    testing_support::AllocationCeiling ceiling(64 << 20);
    EXPECT_EQ(plat::loadSound(path), nullptr);
    EXPECT_LT(ceiling.largestRequest(), size_t(1) << 20);
}
