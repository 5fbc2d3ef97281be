// startStream and freeAudio: which settings file starts what, the exact
// calls into the audio library, and the debug-log texts; and the real game,
// whose stream and sound effects come out of one output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/stream.h"
#include "platform/audio/internal.h"
#include "platform/audio/streamaudio.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "support/alloc_ceiling.h"
#include "support/datatree.h"
#include "support/harness.h"
#include "support/process.h"
// The stream tests' local HTTP server (127.0.0.1 only), compiled in here.
#include "audio/http_server.cpp"

namespace {

// Each test runs in a folder of its own that holds only its settings file.
class StartStream : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        char tmpl[] = "/tmp/stream_cfg_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
        ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        plat::clearDebugLog();
        streamaudio_record_calls(true);
    }

    void TearDown() override {
        streamaudio_record_calls(false);
        BASS_Free();
        BASS_SetLogHandler(nullptr);
        ASSERT_EQ(chdir(oldCwd), 0);
        std::filesystem::remove_all(folder);
    }

    void writeSettings(const std::string& folderName, const std::string& bytes) {
        mkdir(folderName.c_str(), 0755);
        std::ofstream(folderName + "/stream.cfg", std::ios::binary) << bytes;
    }

    std::vector<std::string> gameLines() const {
        std::vector<std::string> out;
        for (const std::string& l : plat::debugLogLines()) {
            if (l.rfind("can't play... : ", 0) == 0 || l.rfind("Can't initialize device : ", 0) == 0)
                out.push_back(l);
        }
        return out;
    }

    std::string folder;
    char oldCwd[4096];
};

std::vector<std::string> startedCalls(const std::string& url) {
    return {"BASS_Init(-1,44100,0,null,null)",
            "BASS_SetConfig(21,1)",
            "BASS_SetConfig(15,0)",
            "BASS_StreamCreateURL(\"" + url + "\",0,0x840100,null,null)",
            "BASS_ChannelSetSync(0,4,0,ptr,ptr)",
            "BASS_ChannelGetLength(0,0)",
            "BASS_ChannelPlay(0,0)",
            "BASS_ErrorGetCode()"};
}

struct SettingsCase {
    const char* name;
    const char* folder;  // nullptr: no settings file
    std::string bytes;
    const char* url;     // nullptr: nothing is started
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class StartStreamSettings : public StartStream,
                            public ::testing::WithParamInterface<SettingsCase> {};

// ftp:// is never fetched, so no stream can be made and playing fails with
// the library's code for a missing stream.
TEST_P(StartStreamSettings, StartsOnlyForANonEmptyFirstLine) {
    const SettingsCase& c = GetParam();
    if (c.folder) writeSettings(c.folder, c.bytes);
    startStream();
    if (!c.url) {
        EXPECT_TRUE(streamaudio_test_calls().empty());
        EXPECT_TRUE(plat::debugLogLines().empty());
        EXPECT_EQ(freeAudio(), 0);
        return;
    }
    EXPECT_EQ(streamaudio_test_calls(), startedCalls(c.url));
    EXPECT_EQ(gameLines(),
              std::vector<std::string>{"can't play... : " + std::to_string(BASS_ERROR_HANDLE)});
    // The library has logged the cause itself.
    bool causeLogged = false;
    for (const std::string& l : plat::debugLogLines()) {
        causeLogged |= l.find("(error " + std::to_string(BASS_ERROR_PROTOCOL) + ")") != std::string::npos;
    }
    EXPECT_TRUE(causeLogged);
    EXPECT_EQ(freeAudio(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartStreamSettings,
    ::testing::Values(
        SettingsCase{"EmptyFile", "Data", "", nullptr},
        SettingsCase{"EmptyFirstLineUrlOnSecond", "Data", "\nftp://radio.invalid/live\n", nullptr},
        SettingsCase{"MissingFile", nullptr, "", nullptr},
        SettingsCase{"Lf", "Data", "ftp://radio.invalid/live\nignored\n", "ftp://radio.invalid/live"},
        SettingsCase{"Crlf", "Data", "ftp://radio.invalid/live\r\nignored\r\n", "ftp://radio.invalid/live"},
        SettingsCase{"NoLineEnd", "Data", "ftp://radio.invalid/live", "ftp://radio.invalid/live"},
        SettingsCase{"ZeroByteEndsLine", "Data", std::string("ftp://radio.invalid/live\0x", 26),
                     "ftp://radio.invalid/live"},
        SettingsCase{"BlanksOnly", "Data", "   \n", "   "},
        SettingsCase{"LowerCaseFolder", "data", "ftp://radio.invalid/live\n", "ftp://radio.invalid/live"}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// A first line longer than the library takes is a failed stream with the
// game's line and the library's cause in the debug log; it is never cut to
// a shorter URL that is fetched, and nothing holds more of it than the limit.
TEST_F(StartStream, AFirstLineLongerThanAUrlMayBeIsAFailedStreamNeverCutAndFetched) {
    testnet::HttpServer server;
    const std::string base = server.url("/");
    const struct {
        const char* name;
        size_t bytes;
        bool fetched;
    } cases[] = {
        {"the longest URL taken", kMaxUrlBytes, true},
        {"one byte more", kMaxUrlBytes + 1, false},
        {"4 MB", size_t(4) << 20, false},
    };
    const std::string refused = "stream URL longer than " + std::to_string(kMaxUrlBytes) + " bytes (error " +
                                std::to_string(BASS_ERROR_ILLPARAM) + ")";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plat::clearDebugLog();
        const std::string url = base + std::string(c.bytes - base.size(), 'a');
        writeSettings("Data", url + "\nignored\n");
        const size_t asked = server.paths().size();
        testing_support::AllocationCeiling ceiling(size_t(64) << 20);
        startStream();
        const size_t largest = ceiling.largestRequest();
        EXPECT_EQ(gameLines(), std::vector<std::string>{"can't play... : " + std::to_string(BASS_ERROR_HANDLE)});
        EXPECT_EQ(server.paths().size() - asked, c.fetched ? 1u : 0u);
        const auto& log = plat::debugLogLines();
        EXPECT_EQ(std::count(log.begin(), log.end(), refused), c.fetched ? 0 : 1);
        if (!c.fetched) {
            EXPECT_LE(largest, 4 * kMaxUrlBytes);
        }
        EXPECT_EQ(freeAudio(), 1);
    }
}

TEST_F(StartStream, DeviceThatWillNotStartIsLoggedAndNothingElseCalled) {
    writeSettings("Data", "http://127.0.0.1:9/live\n");
    streamaudio_record_calls(false);
    ASSERT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 1);  // the device is taken
    streamaudio_record_calls(true);
    startStream();
    EXPECT_EQ(streamaudio_test_calls(),
              (std::vector<std::string>{"BASS_Init(-1,44100,0,null,null)", "BASS_ErrorGetCode()"}));
    EXPECT_EQ(gameLines(), std::vector<std::string>{"Can't initialize device : " +
                                                    std::to_string(BASS_ERROR_ALREADY)});
}

TEST_F(StartStream, PlayingStreamLogsNothing) {
    testnet::HttpServer server;
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/audio/fixtures/tone_mono22050.mp3", std::ios::binary);
    server.route("/live.mp3", testnet::reply(200, "audio/mpeg",
                                             std::string(std::istreambuf_iterator<char>(in), {})));
    writeSettings("Data", server.url("/live.mp3") + "\n");
    startStream();
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/live.mp3"});
    EXPECT_TRUE(plat::debugLogLines().empty());
    EXPECT_EQ(freeAudio(), 1);
}

// Servers that take the connection and then send nothing: one limit covers
// the whole open, however many entries the playlist names, so the start-up
// waits less than 5 s for them. The test reads the layer's own decision, not
// the time it took, which a busy machine stretches: the first entry is cut
// off by the limit of the whole open, 4.5 s, and no other entry is tried.
// Here no data is due for longer than that, so however late the download's
// thread runs, only that limit can end the first entry.
TEST_F(StartStream, PlaylistOfSilentEntriesGivesUpWithinFiveSeconds) {
    streamaudio_set_timeouts(0, 60000, 0);
    testnet::HttpServer server;
    std::string list;
    for (const char* path : {"/a.mp3", "/b.mp3", "/c.mp3"}) {
        server.route(path, testnet::silent());
        list += server.url(path) + "\n";
    }
    server.route("/list.m3u", testnet::reply(200, "audio/x-mpegurl", list));
    writeSettings("Data", server.url("/list.m3u") + "\n");
    startStream();
    streamaudio_set_timeouts(0, sa::Limits().stallMs, 0);  // the layer's own again
    EXPECT_EQ(gameLines(),
              std::vector<std::string>{"can't play... : " + std::to_string(BASS_ERROR_HANDLE)});
    std::vector<std::string> entries;
    for (const std::string& l : plat::debugLogLines())
        if (l.rfind("playlist entry ", 0) == 0) entries.push_back(l);
    EXPECT_EQ(entries, std::vector<std::string>{"playlist entry " + server.url("/a.mp3") +
                                                ": opening took over 4500 ms (error " +
                                                std::to_string(BASS_ERROR_TIMEOUT) + ")"});
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/list.m3u", "/a.mp3"}));
    EXPECT_EQ(freeAudio(), 1);
}

TEST_F(StartStream, FreeAudioWhenNeverStartedAndTwice) {
    EXPECT_EQ(freeAudio(), 0);
    writeSettings("Data", "ftp://radio.invalid/live\n");
    startStream();
    EXPECT_EQ(freeAudio(), 1);
    EXPECT_EQ(freeAudio(), 0);
}

// ------------------------------------------------- the game's one output

// What SDL's disk driver captured: 16-bit stereo at 44100 Hz, the format the
// sound effects' mixer is opened with.
constexpr int kCaptureRate = 44100;
constexpr size_t kWindow = kCaptureRate / 20;  // 50 ms

constexpr double kStreamHz = 440;  // the stream fixture's tone
constexpr double kEffectHz = 1200;
constexpr int kEffectPeak = 8000;

std::vector<int16_t> readCapture(const std::string& path) {
    const std::string bytes = testing_support::readFile(path);
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    return samples;
}

// The amplitude of one frequency over windows [from, to) of the left
// channel, as a fraction of full scale.
double levelAt(const std::vector<int16_t>& stereo, size_t from, size_t to, double frequency) {
    double re = 0, im = 0;
    for (size_t i = from * kWindow; i < to * kWindow; ++i) {
        double v = stereo[i * 2] / 32767.0;
        double phase = 2 * M_PI * frequency * double(i) / kCaptureRate;
        re += v * std::cos(phase);
        im += v * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double((to - from) * kWindow);
}

// The loudest whole frequency from 300 to 600 Hz over windows [from, to):
// short gaps in the span lower the level but do not move the peak.
double pitch(const std::vector<int16_t>& stereo, size_t from, size_t to) {
    double best = 0, bestLevel = 0;
    for (double f = 300; f <= 600; f += 1) {
        double level = levelAt(stereo, from, to, f);
        if (level > bestLevel) {
            best = f;
            bestLevel = level;
        }
    }
    return best;
}

// Per 50 ms window: how loud the stream's tone and the effect's are.
struct Window {
    double stream, effect;
    bool streaming() const { return stream > 0.15; }
    bool effectPlays() const { return effect > 0.1; }
};

std::vector<Window> windowsOf(const std::vector<int16_t>& stereo) {
    std::vector<Window> out(stereo.size() / 2 / kWindow);
    for (size_t w = 0; w < out.size(); ++w)
        out[w] = {levelAt(stereo, w, w + 1, kStreamHz), levelAt(stereo, w, w + 1, kEffectHz)};
    return out;
}

size_t firstEffect(const std::vector<Window>& windows) {
    for (size_t w = 0; w < windows.size(); ++w)
        if (windows[w].effectPlays()) return w;
    return windows.size();
}

std::string fixtureMp3() {
    return testing_support::readFile(std::string(TEST_SOURCE_DIR) + "/audio/fixtures/tone_mono22050.mp3");
}

// An endless live stream: the tone over and over until the client leaves.
testnet::Handler endlessTone(const std::string& mp3) {
    return [mp3](testnet::Connection& c, const testnet::Request&) {
        if (!c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")) return;
        while (c.send(mp3)) {
        }
    };
}

// The platform started as the game starts it, not headless, so the sound
// effects' mixer is open on SDL's disk driver.
class SharedOutput : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing_support::tempDir();
        capture = dir + "/capture.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        unsetenv("PLAT_HEADLESS");
        ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        server.route("/live.mp3", endlessTone(fixtureMp3()));
        testing_support::writeFile(dir + "/Data/stream.cfg", server.url("/live.mp3") + "\n");
        testing_support::writeToneWav(dir + "/tune.wav", kEffectHz, 0.4, kEffectPeak);
        plat::init();
    }

    void TearDown() override {
        BASS_Free();
        plat::shutdown();
        BASS_SetLogHandler(nullptr);
        ASSERT_EQ(chdir(oldCwd), 0);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    std::string dir, capture;
    char oldCwd[4096];
    testnet::HttpServer server;
};

// As on the success screen: the stream is freed, then a tune plays.
TEST_F(SharedOutput, FreeSilencesTheStreamAtOnceAndEffectsPlayOn) {
    plat::SoundPtr tune = plat::loadSound("tune.wav");
    ASSERT_TRUE(tune);
    startStream();
    auto streamed = [&] {
        std::vector<Window> w = windowsOf(readCapture(capture));
        return std::count_if(w.begin(), w.end(), [](const Window& x) { return x.streaming(); }) >= 10;
    };
    ASSERT_TRUE(testing_support::waitUntil(streamed)) << "the stream is not in the effects' output";
    EXPECT_EQ(freeAudio(), 1);
    EXPECT_GE(plat::playSound(tune), 0);
    auto tunePlayed = [&] {
        std::vector<Window> w = windowsOf(readCapture(capture));
        return firstEffect(w) + 8 < w.size();
    };
    ASSERT_TRUE(testing_support::waitUntil(tunePlayed)) << "the tune is not in the output";
    plat::shutdown();

    const std::vector<Window> windows = windowsOf(readCapture(capture));
    const size_t tuneStart = firstEffect(windows);
    ASSERT_LT(tuneStart, windows.size());
    // The window where the tune begins may still hold the stream's last samples.
    double tuneLevel = windows[tuneStart].effect;
    size_t lastStreamed = tuneStart;
    for (size_t w = tuneStart + 1; w < windows.size(); ++w) {
        if (windows[w].stream > 0.02) lastStreamed = w;
        tuneLevel = std::max(tuneLevel, windows[w].effect);
    }
    EXPECT_EQ(lastStreamed, tuneStart) << "the stream plays on into the tune";
    EXPECT_NEAR(tuneLevel, double(kEffectPeak) / 32767, 0.05);
}

// Each new game starts the stream again after the last one freed it: each
// time it joins the effects' output, and each time it lets go of it.
TEST_F(SharedOutput, InitFreeInitJoinsTheEffectsOutputEachTime) {
    const plat::MixerFeed another = [](void*, float*, size_t) {};
    plat::MixerFormat format;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("start " + std::to_string(round));
        ASSERT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 1) << BASS_ErrorGetCode();
        EXPECT_FALSE(plat::attachMixerFeed(another, nullptr, format)) << "the stream is not in the effects' output";
        EXPECT_EQ(BASS_Free(), 1);
        EXPECT_TRUE(plat::attachMixerFeed(another, nullptr, format)) << "the stream still holds the output";
        plat::detachMixerFeed();
    }
}

// The game itself, with a window on SDL's dummy video driver rather than
// headless (which opens no sound output), the real clock, SDL's disk audio
// driver and scripted keys: a local endless stream of a 440 Hz tone and a
// walk sound of 1200 Hz.
class GameOutput : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing_support::tempDir();
        std::string why;
        if (!testing_support::writeDataTree(dir, true, &why)) GTEST_SKIP() << why;
        std::filesystem::copy_file(testing_support::distDir() + "/castaway", dir + "/castaway");
        testing_support::writeToneWav(dir + "/Sfx/walk.wav", kEffectHz, 0.4, kEffectPeak);
        testing_support::writeFile(dir + "/data/game.cfg", "false\ntrue\n");
        server.route("/live.mp3", endlessTone(fixtureMp3()));
        testing_support::writeFile(dir + "/data/stream.cfg", server.url("/live.mp3") + "\n");
    }

    testing_support::ProcessResult run(const std::string& script) {
        testing_support::writeFile(dir + "/input.txt", script);
        return testing_support::runProgram(
            {dir + "/castaway"},
            {"PLAT_HEADLESS=0", "PLAT_SEED=7", "PLAT_INPUT_SCRIPT=" + dir + "/input.txt",
             "PLAT_DEBUG_LOG=" + dir + "/debug.log", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk",
             "SDL_DISKAUDIOFILE=" + dir + "/capture.raw"},
            45000);
    }

    std::string dir;
    testnet::HttpServer server;
};

// Escape skips the intro; the title menu then waits about two seconds
// before Enter starts play, where one step to the right plays the walk sound.
TEST_F(GameOutput, StreamAndEffectsPlayThroughTheEffectsOutput) {
    testing_support::ProcessResult r =
        run("1 key 27\n5 char 120\n40 key 13\n43 key 39\n60 key 27\n");
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The stream started and played (the tree leaves out the other sounds
    // and the intro's pictures, which the log names); freeing it gave 1.
    const std::string log = testing_support::readFile(dir + "/debug.log");
    EXPECT_EQ(log.find("Can't initialize device"), std::string::npos) << log;
    EXPECT_EQ(log.find("can't play"), std::string::npos) << log;
    EXPECT_NE(log.find("\n reached this\n1\nhmm\n"), std::string::npos) << log;

    const std::vector<int16_t> capture = readCapture(dir + "/capture.raw");
    const std::vector<Window> windows = windowsOf(capture);
    const size_t walkStart = firstEffect(windows);
    ASSERT_LT(walkStart, windows.size()) << "the walk sound is not in the capture";
    // The longest stretch of the stream before play.
    size_t runStart = 0, bestStart = 0, bestLength = 0;
    double streamLevel = 0;
    for (size_t w = 0; w < walkStart; ++w) {
        if (!windows[w].streaming()) runStart = w + 1;
        else if (w + 1 - runStart > bestLength) {
            bestStart = runStart;
            bestLength = w + 1 - runStart;
        }
        streamLevel = std::max(streamLevel, windows[w].stream);
    }
    // At least a second of the stream while the menu waits, at its pitch
    // and at the level it was made with (16000 of 32767).
    ASSERT_GE(bestLength, 20u) << "the stream is not in the capture while the menu waits";
    EXPECT_NEAR(pitch(capture, bestStart, bestStart + bestLength), kStreamHz, 3.0);
    EXPECT_NEAR(streamLevel, 16000.0 / 32767, 0.06);
    // The step's sound at its own level, on top of the stream.
    double walkLevel = 0;
    size_t mixed = 0;
    for (size_t w = walkStart; w < windows.size(); ++w) {
        walkLevel = std::max(walkLevel, windows[w].effect);
        mixed += windows[w].effectPlays() && windows[w].streaming();
    }
    EXPECT_NEAR(walkLevel, double(kEffectPeak) / 32767, 0.05);
    EXPECT_GT(mixed, 0u);
}

}  // namespace
