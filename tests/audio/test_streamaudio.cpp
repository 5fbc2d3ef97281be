// The stream layer against a local HTTP server: what opens and with which
// error, what the server was asked, and what came out of the speakers (SDL's
// disk driver writes the output to a file).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "../support/alloc_ceiling.h"
#include "../support/ogg_rate.h"
#include "../support/sdl_allocations.h"
#include "http_server.h"
#include "platform/audio/channel.h"
#include "platform/audio/ring.h"
#include "platform/audio/streamaudio.h"
#include "platform/testing.h"

using testnet::Connection;
using testnet::HttpServer;
using testnet::Request;

namespace {

constexpr uint32_t kGameFlags = BASS_STREAM_STATUS | BASS_STREAM_AUTOFREE | BASS_SAMPLE_FLOAT;

std::mutex logMutex;
std::vector<std::string> logLines;

void captureLog(const char* line) {
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.emplace_back(line);
}

std::string logText() {
    std::lock_guard<std::mutex> lock(logMutex);
    std::string all;
    for (const std::string& l : logLines) all += l + "\n";
    return all;
}

bool logHas(const std::string& part) {
    std::lock_guard<std::mutex> lock(logMutex);
    for (const std::string& l : logLines) {
        if (l.find(part) != std::string::npos) return true;
    }
    return false;
}

// Polls until cond holds; a generous bound only guards against hanging.
bool waitFor(const std::function<bool()>& cond) {
    for (int i = 0; i < 1000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(AUDIO_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Four bytes of seven bits each, as an ID3v2 tag writes its sizes.
std::string syncsafe(size_t n) {
    std::string out;
    for (int shift = 21; shift >= 0; shift -= 7) out += char((n >> shift) & 0x7F);
    return out;
}

// The 10 bytes that begin an ID3v2 tag (and end it, with "3DI", where the
// footer flag 0x10 is set) whose frames take `bytes`.
std::string id3Header(const char* id, char version, char flags, size_t bytes) {
    return id + std::string(1, version) + '\0' + flags + syncsafe(bytes);
}

// An ID3v2 tag (version 3, or 4 with a footer) that holds one cover picture
// of pictureBytes bytes, made of every byte value as a picture is, MPEG
// frame syncs included.
std::string id3Tag(size_t pictureBytes, bool version4WithFooter = false) {
    std::string picture = std::string("\0image/png\0", 11) + '\x03' + '\0';
    uint32_t noise = 12345;
    for (size_t i = 0; i < pictureBytes; ++i) {
        noise = noise * 1103515245u + 12345u;
        picture += char(noise >> 24);
    }
    std::string size = syncsafe(picture.size());
    if (!version4WithFooter) {
        size.clear();
        for (int shift = 24; shift >= 0; shift -= 8) size += char((picture.size() >> shift) & 0xFF);
    }
    const std::string frames = "APIC" + size + std::string(2, '\0') + picture;
    if (!version4WithFooter) return id3Header("ID3", 3, 0, frames.size()) + frames;
    return id3Header("ID3", 4, 0x10, frames.size()) + frames + id3Header("3DI", 4, 0x10, frames.size());
}

bool handleGone(SaHandle h) {
    BASS_ChannelGetLength(h, BASS_POS_BYTE);
    return BASS_ErrorGetCode() == BASS_ERROR_HANDLE;
}

class StreamAudio : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        {
            std::lock_guard<std::mutex> lock(logMutex);
            logLines.clear();
        }
        BASS_SetLogHandler(captureLog);
        // Setting up TLS alone can take seconds on a loaded machine under the
        // sanitizers, so the connect limit stays long; data is due at once.
        streamaudio_set_timeouts(5000, 1000, 5000);
    }

    void TearDown() override {
        BASS_Free();
        BASS_SetLogHandler(nullptr);
    }

    void startGameWay(bool playlists = true) {
        ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0) << BASS_ErrorGetCode();
        BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, playlists ? 1 : 0);
        BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0);
    }

    std::string port() const { return std::to_string(server.port()); }

    HttpServer server;
};

// ---------------------------------------------------------------- opening

struct OpenCase {
    const char* name;
    const char* url;  // {S} = the server, {P} its port, {R} a refused port, {L} a path longer than a URL may be
    bool playlists;
    int code;  // BASS_OK: a handle
    std::vector<std::string> paths;
    const char* says = "";  // in the log's line
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamOpen : public StreamAudio, public ::testing::WithParamInterface<OpenCase> {
protected:
    // With the server's address in front, a URL longer than the library takes.
    const std::string kLongPath = std::string(kMaxUrlBytes, 'a');

    void SetUp() override {
        StreamAudio::SetUp();
        const std::string s = server.url("");
        const std::string html = "<html><head><title>Radio</title></head><body>Hi</body></html>";
        server.route("/tone.mp3", testnet::reply(200, "audio/mpeg", fixture("tone_mono22050.mp3")));
        server.route("/tone.ogg", testnet::reply(200, "application/ogg", fixture("tone_stereo48000.ogg")));
        server.route("/page.html", testnet::reply(200, "text/html; charset=utf-8", html));
        server.route("/secret.mp3", testnet::reply(401, "text/html", html,
                                                   "WWW-Authenticate: Basic realm=\"radio\"\r\n"));
        server.route("/empty.mp3", testnet::reply(200, "audio/mpeg", ""));
        server.route("/noise.mp3", testnet::reply(200, "audio/mpeg", std::string(80000, 'x')));
        server.route("/silent", testnet::silent());
        server.route("/moved", testnet::redirect("/tone.mp3"));
        server.route("/loop", testnet::redirect("/loop"));
        server.route("/to-ftp", testnet::redirect("ftp://127.0.0.1:" + port() + "/tone.mp3"));
        server.route("/to-file", testnet::redirect("file:///etc/passwd"));
        server.route("/list.pls", testnet::reply(200, "audio/x-scpls",
            "[playlist]\r\nNumberOfEntries=2\r\nFile1=" + s + "/missing.mp3\r\nTitle1=Gone\r\n"
            "Length1=-1\r\nFile2=tone.mp3\r\nTitle2=Tone\r\nVersion=2\r\n"));
        server.route("/list.m3u", testnet::reply(200, "text/plain",
            "#EXTM3U\r\n#EXTINF:-1,Gone\r\n" + s + "/missing.mp3\r\nfile:///etc/passwd\r\n"
            "ftp://127.0.0.1:" + port() + "/tone.mp3\r\n\r\n# a comment\r\n/tone.ogg\r\n" + s +
            "/tone.mp3\r\n"));
        server.route("/radio", testnet::reply(200, "application/octet-stream",
            "[playlist]\nFile1=" + s + "/tone.mp3\n"));
        server.route("/bare", testnet::reply(200, "text/plain", s + "/tone.ogg\n"));
        server.route("/dead.pls", testnet::reply(200, "audio/x-scpls",
            "[playlist]\nFile2=secret.mp3\nFile1=missing.mp3\n"));
        server.route("/noweb.m3u", testnet::reply(200, "audio/x-mpegurl",
            "file:///etc/passwd\nftp://127.0.0.1/tone.mp3\n"));
        std::string huge;
        while (huge.size() <= 70000) huge += "# padding padding padding\n";
        server.route("/huge.m3u", testnet::reply(200, "audio/x-mpegurl", huge + s + "/tone.mp3\n"));
        server.route("/nested.m3u", testnet::reply(200, "audio/x-mpegurl", "list.pls\n"));
        // An entry longer than a URL may be, absolute and relative.
        server.route("/long.m3u", testnet::reply(200, "audio/x-mpegurl",
                                                 s + "/" + kLongPath + "\n" + kLongPath + "\ntone.ogg\n"));
        server.route("/only-long.m3u", testnet::reply(200, "audio/x-mpegurl", kLongPath + "\n"));
        // Rates that no recording uses, in the header of a good stream.
        const std::string ogg = fixture("tone_stereo48000.ogg");
        server.route("/slow.ogg", testnet::reply(200, "audio/ogg", testing_support::withVorbisRate(ogg, 999)));
        server.route("/crawl.ogg", testnet::reply(200, "audio/ogg", testing_support::withVorbisRate(ogg, 1)));
        server.route("/fast.ogg", testnet::reply(200, "audio/ogg", testing_support::withVorbisRate(ogg, 384001)));
        server.route("/lowest.ogg", testnet::reply(200, "audio/ogg", testing_support::withVorbisRate(ogg, 1000)));
        server.route("/slow.m3u", testnet::reply(200, "audio/x-mpegurl", "crawl.ogg\nslow.ogg\ntone.mp3\n"));
        // ID3v2 tags before the first frame, larger than the frame search goes.
        const std::string mp3 = fixture("tone_mono22050.mp3");
        server.route("/tagged.mp3", testnet::reply(200, "audio/mpeg", id3Tag(400 << 10) + mp3));
        server.route("/tags.mp3", testnet::reply(200, "audio/mpeg", id3Tag(40 << 10, true) + id3Tag(100 << 10) + mp3));
        server.route("/tagged-noise.mp3",
                     testnet::reply(200, "audio/mpeg", id3Tag(400 << 10) + std::string(80000, 'x') + mp3));
        server.route("/cut-tag.mp3", testnet::reply(200, "audio/mpeg", id3Tag(400 << 10).substr(0, 100000)));
        // One header line that does not end, and many lines that together are too long.
        server.route("/long-header", [](Connection& c, const Request&) {
            if (c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nX-Padding: " + std::string(300000, 'a')))
                c.hang();
        });
        server.route("/many-headers", [](Connection& c, const Request&) {
            std::string lines;
            for (int i = 0; i < 5000; ++i) lines += "X-Padding-" + std::to_string(i) + ": " + std::string(100, 'a') + "\r\n";
            if (c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n" + lines)) c.hang();
        });
        // A tag of 200 MB that comes slowly, 4 KB every 10 ms, until the client goes.
        server.route("/endless-tag.mp3", [](Connection& c, const Request&) {
            if (!c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + id3Header("ID3", 3, 0, 200 << 20)))
                return;
            const std::string more(4096, 'x');
            while (c.send(more)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    }
};

TEST_P(StreamOpen, GivesHandleOrErrorAndAsksOnlyWhatItShould) {
    const OpenCase& c = GetParam();
    testnet::RefusedPort refused;
    std::string url = c.url;
    replaceAll(url, "{S}", server.url(""));
    replaceAll(url, "{R}", "http://127.0.0.1:" + std::to_string(refused.port()));
    replaceAll(url, "{P}", port());
    replaceAll(url, "{L}", kLongPath);
    startGameWay(c.playlists);

    SaHandle h = BASS_StreamCreateURL(url.c_str(), 0, kGameFlags, nullptr, nullptr);
    int code = BASS_ErrorGetCode();

    EXPECT_EQ(code, c.code) << logText();
    EXPECT_EQ(h != 0, c.code == BASS_OK);
    EXPECT_EQ(server.paths(), c.paths);
    if (c.code != BASS_OK) {
        EXPECT_TRUE(logHas("(error " + std::to_string(c.code) + ")"));
        EXPECT_TRUE(logHas(c.says)) << logText();
        EXPECT_EQ(BASS_ChannelPlay(h, 0), 0);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    } else {
        EXPECT_NE(BASS_ChannelPlay(h, 0), 0);
    }
}

const std::vector<std::string> none;

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamOpen,
    ::testing::Values(
        OpenCase{"Mp3", "{S}/tone.mp3", true, BASS_OK, {"/tone.mp3"}},
        OpenCase{"Ogg", "{S}/tone.ogg", true, BASS_OK, {"/tone.ogg"}},
        OpenCase{"HtmlPage", "{S}/page.html", true, BASS_ERROR_FORMAT, {"/page.html"}},
        OpenCase{"NotFound", "{S}/missing.mp3", true, BASS_ERROR_HTTP, {"/missing.mp3"}},
        OpenCase{"Unauthorized", "{S}/secret.mp3", true, BASS_ERROR_HTTP, {"/secret.mp3"}},
        OpenCase{"EmptyBody", "{S}/empty.mp3", true, BASS_ERROR_FORMAT, {"/empty.mp3"}},
        OpenCase{"NoFrames", "{S}/noise.mp3", true, BASS_ERROR_FORMAT, {"/noise.mp3"}},
        OpenCase{"Refused", "{R}/tone.mp3", true, BASS_ERROR_CONNECT, none},
        OpenCase{"SilentServer", "{S}/silent", true, BASS_ERROR_TIMEOUT, {"/silent"}},
        OpenCase{"HttpsToPlainServer", "https://127.0.0.1:{P}/tone.mp3", true, BASS_ERROR_TLS, {"<tls>"}},
        OpenCase{"FileUrl", "file:///etc/passwd", true, BASS_ERROR_PROTOCOL, none},
        OpenCase{"FtpUrl", "ftp://127.0.0.1/tone.mp3", true, BASS_ERROR_PROTOCOL, none},
        OpenCase{"BlanksOnly", "   ", true, BASS_ERROR_PROTOCOL, none},
        OpenCase{"Redirect", "{S}/moved", true, BASS_OK, {"/moved", "/tone.mp3"}},
        OpenCase{"RedirectToFtp", "{S}/to-ftp", true, BASS_ERROR_PROTOCOL, {"/to-ftp"}},
        OpenCase{"RedirectToFile", "{S}/to-file", true, BASS_ERROR_PROTOCOL, {"/to-file"}},
        OpenCase{"RedirectLoop", "{S}/loop", true, BASS_ERROR_HTTP,
                 {"/loop", "/loop", "/loop", "/loop", "/loop", "/loop"}},
        OpenCase{"PlsMissingThenRelative", "{S}/list.pls", true, BASS_OK,
                 {"/list.pls", "/missing.mp3", "/tone.mp3"}},
        OpenCase{"M3uByNameSkipsOtherSchemes", "{S}/list.m3u", true, BASS_OK,
                 {"/list.m3u", "/missing.mp3", "/tone.ogg"}},
        OpenCase{"PlsByContent", "{S}/radio", true, BASS_OK, {"/radio", "/tone.mp3"}},
        OpenCase{"BareM3uByContent", "{S}/bare", true, BASS_OK, {"/bare", "/tone.ogg"}},
        OpenCase{"PlaylistAllDead", "{S}/dead.pls", true, BASS_ERROR_HTTP,
                 {"/dead.pls", "/missing.mp3", "/secret.mp3"}},
        OpenCase{"PlaylistWithoutWebEntries", "{S}/noweb.m3u", true, BASS_ERROR_PLAYLIST,
                 {"/noweb.m3u"}},
        OpenCase{"PlaylistInPlaylistNotFollowed", "{S}/nested.m3u", true, BASS_ERROR_FORMAT,
                 {"/nested.m3u", "/list.pls"}},
        OpenCase{"PlaylistTooLarge", "{S}/huge.m3u", true, BASS_ERROR_FORMAT, {"/huge.m3u"}},
        OpenCase{"UrlLongerThanALimit", "{S}/{L}", true, BASS_ERROR_ILLPARAM, none,
                 "stream URL longer than 8192 bytes (error 4)"},
        OpenCase{"PlaylistSkipsEntriesLongerThanAUrl", "{S}/long.m3u", true, BASS_OK, {"/long.m3u", "/tone.ogg"}},
        OpenCase{"PlaylistOfOneEntryLongerThanAUrl", "{S}/only-long.m3u", true, BASS_ERROR_ILLPARAM,
                 {"/only-long.m3u"}, "stream URL longer than 8192 bytes (error 4)"},
        OpenCase{"PlaylistWhenProcessingOff", "{S}/list.pls", false, BASS_ERROR_FORMAT,
                 {"/list.pls"}},
        OpenCase{"OggAt1Hz", "{S}/crawl.ogg", true, BASS_ERROR_FORMAT, {"/crawl.ogg"}},
        OpenCase{"OggAt999Hz", "{S}/slow.ogg", true, BASS_ERROR_FORMAT, {"/slow.ogg"}},
        OpenCase{"OggAt384001Hz", "{S}/fast.ogg", true, BASS_ERROR_FORMAT, {"/fast.ogg"}},
        OpenCase{"OggAt1000Hz", "{S}/lowest.ogg", true, BASS_OK, {"/lowest.ogg"}},
        OpenCase{"PlaylistSkipsRatesNotInUse", "{S}/slow.m3u", true, BASS_OK,
                 {"/slow.m3u", "/crawl.ogg", "/slow.ogg", "/tone.mp3"}},
        OpenCase{"Mp3AfterATagLargerThanTheFrameSearch", "{S}/tagged.mp3", true, BASS_OK, {"/tagged.mp3"}},
        OpenCase{"Mp3AfterTwoTagsOneWithAFooter", "{S}/tags.mp3", true, BASS_OK, {"/tags.mp3"}},
        OpenCase{"FrameSearchCountsFromTheTagsEnd", "{S}/tagged-noise.mp3", true, BASS_ERROR_FORMAT,
                 {"/tagged-noise.mp3"}},
        OpenCase{"StreamEndsWithinItsTag", "{S}/cut-tag.mp3", true, BASS_ERROR_FORMAT, {"/cut-tag.mp3"}},
        OpenCase{"HeaderLineWithoutEnd", "{S}/long-header", true, BASS_ERROR_NETWORK, {"/long-header"},
                 "a header line of the reply is longer than 102400 bytes (error 11)"},
        OpenCase{"HeadersTooLongAltogether", "{S}/many-headers", true, BASS_ERROR_NETWORK, {"/many-headers"},
                 "Too large response headers"},
        OpenCase{"TagThatNeverEndsMeetsTheOpensLimit", "{S}/endless-tag.mp3", true, BASS_ERROR_TIMEOUT,
                 {"/endless-tag.mp3"}}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// A tag of 4 MB is read a piece at a time and let go: nothing near its size
// is held while the stream opens.
TEST_F(StreamAudio, ATagIsPassedOverWithoutBeingHeld) {
    const std::string tag = id3Tag(4 << 20), mp3 = fixture("tone_mono22050.mp3");
    server.route("/tagged.mp3", [&](Connection& c, const Request&) {
        if (c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n") && c.send(tag)) c.send(mp3);
    });
    startGameWay();
    testing_support::AllocationCeiling ceiling(64 << 20);
    SaHandle h = BASS_StreamCreateURL(server.url("/tagged.mp3").c_str(), 0, kGameFlags, nullptr, nullptr);
    EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
    // The largest block is the stream's buffer of two seconds (700 KB).
    EXPECT_LT(ceiling.largestRequest(), size_t(1) << 20);
}

// ------------------------------------------------------------ audio output

struct Tone {
    double seconds = 0;    // from the first to the last loud sample
    double frequency = 0;  // over the middle of that span
    float peak = 0;
};

// Left channel of float stereo: where it is loud, and its zero crossings.
Tone analyse(const std::vector<float>& stereo, int rate) {
    Tone t;
    size_t frames = stereo.size() / 2, first = frames, last = 0;
    for (size_t i = 0; i < frames; ++i) {
        float v = std::fabs(stereo[i * 2]);
        t.peak = std::max(t.peak, v);
        if (v > 0.1f) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first >= last) return t;
    t.seconds = double(last - first) / rate;
    size_t from = first + (last - first) / 4, to = last - (last - first) / 4;
    int crossings = 0, sign = 0;
    for (size_t i = from; i < to; ++i) {
        float v = stereo[i * 2];
        int s = v > 0.05f ? 1 : (v < -0.05f ? -1 : sign);
        if (sign != 0 && s != sign) ++crossings;
        sign = s;
    }
    t.frequency = crossings / 2.0 / (double(to - from) / rate);
    return t;
}

std::vector<float> readFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

class StreamOutput : public StreamAudio {
protected:
    void SetUp() override {
        StreamAudio::SetUp();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        replaceAll(name, "/", "_");
        output = ::testing::TempDir() + "streamaudio_" + std::to_string(getpid()) + "_" + name + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    }

    void TearDown() override {
        StreamAudio::TearDown();
        std::remove(output.c_str());
    }

    // Plays the stream to its end the way the game starts it; the output
    // device writes float stereo at 44100 Hz to the file.
    Tone playToEnd(const std::string& url, const std::function<void(SaHandle)>& beforePlay = {}) {
        startGameWay();
        SaHandle h = BASS_StreamCreateURL(url.c_str(), 0, kGameFlags, nullptr, nullptr);
        EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
        if (beforePlay) beforePlay(h);
        EXPECT_NE(BASS_ChannelPlay(h, 0), 0);
        // The stream frees itself once played out.
        EXPECT_TRUE(waitFor([&] { return handleGone(h); }));
        EXPECT_NE(BASS_Free(), 0);
        return analyse(readFloats(output), 44100);
    }

    std::string output;
};

struct ToneFile {
    const char* name;
    const char* file;
    const char* type;
    size_t tag = 0;  // bytes of cover picture in an ID3v2 tag before it
};

void PrintTo(const ToneFile& f, std::ostream* os) {
    *os << f.file;
}

class StreamTone : public StreamOutput, public ::testing::WithParamInterface<ToneFile> {};

TEST_P(StreamTone, PlaysTheToneAtItsPitch) {
    const std::string tag = GetParam().tag ? id3Tag(GetParam().tag) : "";
    server.route("/tone", testnet::reply(200, GetParam().type, tag + fixture(GetParam().file)));
    Tone t = playToEnd(server.url("/tone"));
    EXPECT_NEAR(t.frequency, 440.0, 8.0);
    EXPECT_NEAR(t.seconds, 2.0, 0.15);
    EXPECT_GT(t.peak, 0.3f);
    EXPECT_FALSE(logHas("error"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, StreamTone,
    ::testing::Values(ToneFile{"Mp3Mono22050", "tone_mono22050.mp3", "audio/mpeg"},
                      ToneFile{"Mp3Stereo48000", "tone_stereo48000.mp3", "audio/mpeg"},
                      ToneFile{"OggMono22050", "tone_mono22050.ogg", "audio/ogg"},
                      ToneFile{"OggStereo48000", "tone_stereo48000.ogg", "application/ogg"},
                      ToneFile{"Mp3AfterA400KBTag", "tone_mono22050.mp3", "audio/mpeg", 400 << 10}),
    [](const ::testing::TestParamInfo<ToneFile>& info) { return std::string(info.param.name); });

// The loud stretches of the output, in order, each analysed on its own:
// a stretch ends at a quiet window of 5 ms.
std::vector<Tone> stretchesOf(const std::vector<float>& stereo, int rate) {
    const size_t window = size_t(rate) / 200, frames = stereo.size() / 2;
    std::vector<Tone> out;
    size_t from = 0;
    bool inside = false;
    auto close = [&](size_t to) {
        out.push_back(analyse(std::vector<float>(stereo.begin() + long(from * 2), stereo.begin() + long(to * 2)), rate));
        inside = false;
    };
    for (size_t at = 0; at + window <= frames; at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i) sum += double(stereo[i * 2]) * stereo[i * 2];
        const bool loud = std::sqrt(sum / double(window)) > 0.05;
        if (loud && !inside) {
            from = at;
            inside = true;
        } else if (!loud && inside) {
            close(at);
        }
    }
    if (inside) close(frames);
    return out;
}

struct FormatChange {
    const char* name;
    const char* mono;    // 0.1 s of silence, then 0.6 s of 440 Hz, mono at 22050 Hz
    const char* stereo;  // 0.1 s of silence, then 0.6 s of 660 Hz, stereo at 44100 Hz
    const char* type;
};

void PrintTo(const FormatChange& c, std::ostream* os) {
    *os << c.name;
}

class StreamFormatChange : public StreamOutput, public ::testing::WithParamInterface<FormatChange> {};

// As a radio between programmes: mono at 22050 Hz, stereo at 44100 Hz, and
// mono again. Every part is converted in its own format: each is heard at
// its pitch for its length, in order, and nothing in between.
TEST_P(StreamFormatChange, EachPartPlaysAtItsOwnPitchAndLength) {
    const FormatChange& c = GetParam();
    server.route("/changing", testnet::reply(200, c.type, fixture(c.mono) + fixture(c.stereo) + fixture(c.mono)));
    startGameWay();
    // The buffer fills before it plays, so a busy machine puts no gap into a part.
    BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 100);
    SaHandle h = BASS_StreamCreateURL(server.url("/changing").c_str(), 0, kGameFlags, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    ASSERT_NE(BASS_ChannelPlay(h, 0), 0);
    EXPECT_TRUE(waitFor([&] { return handleGone(h); }));
    EXPECT_NE(BASS_Free(), 0);
    const std::vector<Tone> parts = stretchesOf(readFloats(output), 44100);
    const double pitches[] = {440, 660, 440};
    ASSERT_EQ(parts.size(), std::size(pitches));
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i + 1));
        EXPECT_NEAR(parts[i].frequency, pitches[i], 8.0);
        EXPECT_NEAR(parts[i].seconds, 0.6, 0.01);
        EXPECT_GT(parts[i].peak, 0.3f);
    }
    EXPECT_FALSE(logHas("error"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, StreamFormatChange,
    ::testing::Values(FormatChange{"Mp3", "part_mono22050.mp3", "part_stereo44100.mp3", "audio/mpeg"},
                      FormatChange{"ChainedOgg", "part_mono22050.ogg", "part_stereo44100.ogg", "audio/ogg"}),
    [](const ::testing::TestParamInfo<FormatChange>& info) { return std::string(info.param.name); });

struct SyncSeen {
    std::atomic<int> calls{0};
    std::atomic<SaHandle> channel{0};
};

void onMeta(SaSync, SaHandle channel, uint32_t, void* user) {
    auto* seen = static_cast<SyncSeen*>(user);
    seen->channel = channel;
    ++seen->calls;
}

std::string metaBlock(const std::string& text) {
    size_t blocks = (text.size() + 15) / 16;
    std::string out(1, static_cast<char>(blocks));
    out += text;
    out.resize(1 + blocks * 16, '\0');
    return out;
}

// An ICY server: a metadata block after every 1000 audio bytes; the title
// comes only once the test has set its sync.
TEST_F(StreamOutput, IcyMetadataIsStrippedAndReported) {
    const std::string mp3 = fixture("tone_stereo48000.mp3");
    std::atomic<bool> syncSet{false};
    server.route("/icy", [&](Connection& c, const Request&) {
        if (!c.send("ICY 200 OK\r\nicy-name: Test\r\nicy-metaint: 1000\r\n"
                    "Content-Type: audio/mpeg\r\n\r\n"))
            return;
        bool titled = false;
        for (size_t at = 0; at < mp3.size(); at += 1000) {
            std::string meta(1, '\0');
            if (!titled && at > mp3.size() / 2) {
                while (!syncSet && !c.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                meta = metaBlock("StreamTitle='Tone - 440 Hz';StreamUrl='';");
                titled = true;
            }
            if (!c.send(mp3.substr(at, 1000)) || (at + 1000 < mp3.size() && !c.send(meta))) return;
        }
    });
    SyncSeen seen;
    SaHandle handle = 0;
    Tone t = playToEnd(server.url("/icy"), [&](SaHandle h) {
        handle = h;
        EXPECT_NE(BASS_ChannelSetSync(h, BASS_SYNC_META, 0, onMeta, &seen), 0u);
        syncSet = true;
        EXPECT_TRUE(waitFor([&] { return seen.calls > 0; }));
        EXPECT_EQ(streamaudio_stream_title(h), "Tone - 440 Hz");
    });
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.channel, handle);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers["icy-metadata"], "1");
    // Metadata left in the audio would break frames: shorter, off pitch.
    EXPECT_NEAR(t.frequency, 440.0, 8.0);
    EXPECT_NEAR(t.seconds, 2.0, 0.15);
}

TEST(StreamMetadata, TheTitleEndsAtItsClosingQuote) {
    const std::string padding(7, '\0');
    const struct {
        std::string block;
        bool found;
        const char* title;
    } cases[] = {
        {"StreamTitle='Tone - 440 Hz';StreamUrl='';" + padding, true, "Tone - 440 Hz"},
        {"StreamTitle='Don't Stop';StreamUrl='';" + padding, true, "Don't Stop"},
        {"StreamTitle='Rock 'n' Roll'" + padding, true, "Rock 'n' Roll"},
        {"StreamTitle='Cut off" + padding, true, "Cut off"},
        {"StreamTitle='';StreamUrl='http://radio.invalid/';", true, ""},
        {"StreamUrl='http://radio.invalid/';" + padding, false, ""},
    };
    for (const auto& c : cases) {
        std::string title;
        EXPECT_EQ(sa::streamTitle(c.block, title), c.found) << c.block;
        EXPECT_EQ(title, c.title) << c.block;
    }
}

// The server stops sending half-way: the buffered half plays, the fault
// goes to the log with its code, and the stream ends by itself.
TEST_F(StreamOutput, StallMidStreamIsLoggedAndPlaysWhatCame) {
    const std::string mp3 = fixture("tone_stereo48000.mp3");
    server.route("/stall", testnet::stallAfter("audio/mpeg", mp3, mp3.size() / 2));
    Tone t = playToEnd(server.url("/stall"));
    EXPECT_TRUE(logHas("no data for 1000 ms (error " + std::to_string(BASS_ERROR_TIMEOUT) + ")"));
    EXPECT_NEAR(t.frequency, 440.0, 8.0);
    EXPECT_NEAR(t.seconds, 1.0, 0.2);
}

// A chained stream whose second part has a rate that no recording uses:
// the first part plays, the rest is refused with a line in the log.
TEST_F(StreamOutput, APartWithARateNotInUseEndsTheStream) {
    const std::string chained =
        fixture("tone_mono22050.ogg") + testing_support::withVorbisRate(fixture("tone_stereo48000.ogg"), 999);
    server.route("/chained", testnet::reply(200, "audio/ogg", chained));
    Tone t = playToEnd(server.url("/chained"));
    EXPECT_TRUE(logHas("a sample rate of 999 Hz, outside 1000 to 384000 Hz (error " +
                       std::to_string(BASS_ERROR_FORMAT) + ")"));
    EXPECT_NEAR(t.frequency, 440.0, 8.0);
    EXPECT_NEAR(t.seconds, 2.0, 0.15);
}

// The converter fails, as when memory runs out: the stream ends at once
// with the reason in the log and frees itself.
TEST_F(StreamOutput, AFailedConversionEndsTheStreamWithALogLine) {
    server.route("/tone", testnet::reply(200, "audio/ogg", fixture("tone_stereo48000.ogg")));
    streamaudio_fail_conversions(true);
    Tone t = playToEnd(server.url("/tone"));
    streamaudio_fail_conversions(false);
    EXPECT_TRUE(logHas("cannot convert the decoded samples: Out of memory (error " +
                       std::to_string(BASS_ERROR_MEMORY) + ")"));
    EXPECT_EQ(t.seconds, 0.0);
}

// Only SDL's want of memory is reported as one; a refusal of the samples
// (part of a frame, channels it cannot mix) is a fault of the stream's format.
TEST(StreamConversion, AFailureIsReportedAsWhatItIs) {
    const struct {
        const char* sdl;
        int code;
    } cases[] = {{"Out of memory", BASS_ERROR_MEMORY},
                 {"Can't add partial sample frames", BASS_ERROR_FORMAT},
                 {"Invalid source channels", BASS_ERROR_FORMAT}};
    for (const auto& c : cases) {
        const sa::Failure f = sa::conversionFailure("cannot convert the decoded samples", c.sdl);
        EXPECT_EQ(f.code, c.code) << c.sdl;
        EXPECT_EQ(f.text, std::string("cannot convert the decoded samples: ") + c.sdl);
    }
}

// At 1000 Hz each decoded frame becomes 44.1 of the output's: the samples
// go to the converter in pieces that make little each.
TEST_F(StreamOutput, AStreamAtTheLowestRateIsConvertedInSmallPieces) {
    server.route("/lowest", testnet::reply(200, "audio/ogg",
                                           testing_support::withVorbisRate(fixture("tone_stereo48000.ogg"), 1000)));
    startGameWay();
    testing_support::SdlAllocations sdl;
    SaHandle h = BASS_StreamCreateURL(server.url("/lowest").c_str(), 0, kGameFlags, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    ASSERT_NE(BASS_ChannelPlay(h, 0), 0);
    // Once the tone comes out, the first pieces have been converted.
    EXPECT_TRUE(waitFor([&] { return analyse(readFloats(output), 44100).peak > 0.3f; }));
    EXPECT_NE(BASS_Free(), 0);
    EXPECT_LE(sdl.largest(), size_t(256) << 10);
}

// ---------------------------------------------------------------- the ring

// Frames n, n + 1, ... of stereo, the right channel the left's negative.
std::vector<float> stereoFrames(float first, size_t count) {
    std::vector<float> v;
    for (size_t i = 0; i < count; ++i) {
        v.push_back(first + float(i));
        v.push_back(-(first + float(i)));
    }
    return v;
}

// Offered more than it has room for, the ring takes only what fits beside
// the frames not yet played, and gives every frame back in order across its end.
TEST(StreamRing, FilledPastItsCapacityItKeepsTheUnplayedFramesInOrder) {
    sa::Ring ring(4, 2);
    ASSERT_EQ(ring.write(stereoFrames(1, 3).data(), 3), 3u);
    std::vector<float> out(2 * 2, 0.0f);
    ASSERT_EQ(ring.mixInto(out.data(), 2), 2u);
    EXPECT_EQ(out, stereoFrames(1, 2));
    EXPECT_EQ(ring.write(stereoFrames(4, 6).data(), 6), 3u);  // frame 3 is still to play
    EXPECT_EQ(ring.write(stereoFrames(7, 1).data(), 1), 0u);
    out.assign(2 * 8, 0.0f);
    EXPECT_EQ(ring.mixInto(out.data(), 8), 4u);
    out.resize(2 * 4);
    EXPECT_EQ(out, stereoFrames(3, 4));
}

// ------------------------------------------------------------- life cycle

TEST_F(StreamAudio, FreeWhenNeverStartedAndTwice) {
    EXPECT_EQ(BASS_Free(), 0);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOT_INIT);
    startGameWay();
    EXPECT_EQ(BASS_Free(), 1);
    EXPECT_EQ(BASS_Free(), 0);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOT_INIT);
    // And it starts again afterwards.
    EXPECT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 1);
}

TEST_F(StreamAudio, CallsBeforeInitAndOnBadHandles) {
    EXPECT_EQ(BASS_StreamCreateURL(server.url("/x").c_str(), 0, kGameFlags, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOT_INIT);
    EXPECT_TRUE(server.paths().empty());
    startGameWay();
    EXPECT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    EXPECT_EQ(BASS_ChannelSetSync(0, BASS_SYNC_META, 0, onMeta, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(BASS_ChannelGetLength(0, BASS_POS_BYTE), UINT64_MAX);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(BASS_ChannelPlay(42, 0), 0);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(BASS_SetConfig(99, 1), 0);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_EQ(BASS_StreamCreateURL(nullptr, 0, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
}

TEST_F(StreamAudio, LiveStreamHasNoLengthAndOnlyMetaSyncs) {
    server.route("/tone.mp3", testnet::reply(200, "audio/mpeg", fixture("tone_mono22050.mp3")));
    startGameWay();
    SaHandle h = BASS_StreamCreateURL(server.url("/tone.mp3").c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), UINT64_MAX);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(BASS_ChannelSetSync(h, 2, 0, onMeta, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_NE(BASS_ChannelSetSync(h, BASS_SYNC_META, 0, onMeta, nullptr), 0u);
}

TEST_F(StreamAudio, NoOutputDeviceFailsInit) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    EXPECT_TRUE(logHas("(error " + std::to_string(BASS_ERROR_DEVICE) + ")"));
    EXPECT_EQ(BASS_Free(), 0);
}

// An endless live stream: BASS_Free ends it, and the server sees the
// connection closed.
TEST_F(StreamAudio, FreeStopsAnEndlessStream) {
    const std::string mp3 = fixture("tone_mono22050.mp3");
    std::atomic<bool> clientLeft{false};
    server.route("/live", [&](Connection& c, const Request&) {
        if (!c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")) return;
        while (c.send(mp3)) {
        }
        clientLeft = !c.stopping();
    });
    startGameWay();
    SaHandle h = BASS_StreamCreateURL(server.url("/live").c_str(), 0, kGameFlags, nullptr, nullptr);
    ASSERT_NE(h, 0u);
    ASSERT_NE(BASS_ChannelPlay(h, 0), 0);
    EXPECT_EQ(BASS_Free(), 1);
    EXPECT_TRUE(waitFor([&] { return clientLeft.load(); }));
    EXPECT_FALSE(logHas("error"));
}

SDL_AudioDeviceID openEffectsDevice() {
    SDL_AudioSpec want{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (dev) SDL_PauseAudioDevice(dev, 0);
    return dev;
}

// The sound effects share SDL's audio with the stream: freeing the stream
// must leave SDL's audio running for them.
TEST_F(StreamAudio, FreeLeavesAudioToTheSoundEffects) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    startGameWay();
    EXPECT_EQ(BASS_Free(), 1);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    SDL_AudioDeviceID effects = openEffectsDevice();
    EXPECT_NE(effects, 0u) << SDL_GetError();
    EXPECT_EQ(SDL_GetAudioDeviceStatus(effects), SDL_AUDIO_PLAYING);
    SDL_CloseAudioDevice(effects);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A device taken by someone other than the platform's mixer, which the stream
// cannot join: on a driver with a single device (the dummy one here) the
// start fails with its code and that device plays on.
TEST_F(StreamAudio, TakenSingleDeviceFailsInitAndKeepsTheEffects) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    SDL_AudioDeviceID effects = openEffectsDevice();
    ASSERT_NE(effects, 0u);
    EXPECT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    EXPECT_EQ(BASS_Free(), 0);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(effects), SDL_AUDIO_PLAYING);
    SDL_CloseAudioDevice(effects);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Ending the process while a stream plays, without BASS_Free, is a clean exit.
TEST_F(StreamAudio, ExitWithoutFreeIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string mp3 = fixture("tone_mono22050.mp3");
    server.route("/live", [&](Connection& c, const Request&) {
        if (c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")) {
            while (c.send(mp3)) {
            }
        }
    });
    EXPECT_EXIT(
        {
            startGameWay();
            SaHandle h =
                BASS_StreamCreateURL(server.url("/live").c_str(), 0, kGameFlags, nullptr, nullptr);
            BASS_ChannelPlay(h, 0);
            std::exit(h != 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StreamAudio, RecordsCallsWithTheirArguments) {
    streamaudio_record_calls(true);
    BASS_Init(-1, 44100, 0, nullptr, nullptr);
    BASS_SetConfig(21, 1);
    SaHandle h = BASS_StreamCreateURL("ftp://nowhere.invalid/x", 0, kGameFlags, nullptr, nullptr);
    BASS_ChannelSetSync(h, 4, 0, onMeta, &h);
    BASS_ChannelGetLength(h, 0);
    BASS_ChannelPlay(h, 0);
    BASS_ErrorGetCode();
    BASS_Free();
    std::vector<std::string> expected = {
        "BASS_Init(-1,44100,0,null,null)",
        "BASS_SetConfig(21,1)",
        "BASS_StreamCreateURL(\"ftp://nowhere.invalid/x\",0,0x840100,null,null)",
        "BASS_ChannelSetSync(0,4,0,ptr,ptr)",
        "BASS_ChannelGetLength(0,0)",
        "BASS_ChannelPlay(0,0)",
        "BASS_ErrorGetCode()",
        "BASS_Free()"};
    EXPECT_EQ(streamaudio_test_calls(), expected);
    streamaudio_record_calls(false);
}

}  // namespace
