// startStream and freeAudio: which settings file starts what, the exact
// calls into the audio library, and the debug-log texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/stream.h"
#include "platform/audio/streamaudio.h"
#include "platform/system.h"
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

TEST_F(StartStream, FreeAudioWhenNeverStartedAndTwice) {
    EXPECT_EQ(freeAudio(), 0);
    writeSettings("Data", "ftp://radio.invalid/live\n");
    startStream();
    EXPECT_EQ(freeAudio(), 1);
    EXPECT_EQ(freeAudio(), 0);
}

}  // namespace
