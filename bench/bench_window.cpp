// The windowed figures: the real castaway in play and the real mapeditor idle
// with every cell painted, each in a window on the X display in DISPLAY
// (scripts/bench.sh starts an Xvfb), against bare_window drawing the same
// frame with bare SDL calls at the same pace. One program at a time:
//   play-cpu, editor-cpu: CPU time (utime + stime of every thread) over the
//                         measured seconds, as a share of one core;
//   play-rss:             peak resident memory (VmHWM) of the windowed game.
// All runs use SDL's dummy audio driver: both programs open an audio device
// (bare_window one of the same format), and the measure should not depend on
// the machine's sound server. Once, the screen is captured (xwd) in both
// programs' runs to check that they show the same frame.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "bench/scene.h"
#include "platform/system.h"
#include "support/environment.h"

namespace fs = std::filesystem;

namespace {

int g_rounds = 3;
int g_seconds = 20;
constexpr int kSettleSeconds = 3;  // into play / the painted map before measuring

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) plat::raise("cannot write " + path);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts a program with an argument vector (no shell), its standard input
// from a file (or /dev/null) and its standard error into a file.
pid_t start(std::vector<std::string> argv, std::vector<std::string> env, const std::string& input,
            const std::string& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    std::vector<char*> a = testing_support::pointers(argv), e = testing_support::pointers(env);
    const int rc = posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) plat::raise("cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

// A program this driver started; ended (asked, then killed) when it goes out
// of scope. Its id is never signalled once it has been reaped.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool alive() {
        if (reaped_) return false;
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
        reaped_ = true;
        return false;
    }
    // SDL turns SIGTERM into a quit event; a program that has not ended
    // five seconds later is killed.
    void end() {
        if (!alive()) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 50 && alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!alive()) return;
        ::kill(pid_, SIGKILL);
        int status;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
};

// utime + stime of all threads, in clock ticks.
long long cpuTicks(pid_t pid) {
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) plat::raise("cannot read the CPU time of process " + std::to_string(pid));
    std::istringstream fields(stat.substr(paren + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::atoll(f.c_str());
        if (i == 15) stime = std::atoll(f.c_str());
    }
    return utime + stime;
}

double peakMegabytes(pid_t pid) {
    std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    plat::raise("cannot read the peak memory of process " + std::to_string(pid));
}

struct Sample {
    double cpuPercent = 0, peakMB = 0;
};

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string input;  // standard input, "" for none
};

// The frame on the screen, cut to the window that the programs centre on it.
std::vector<uint32_t> capturedWindow(const std::string& scratch, const std::string& name);

Sample measure(const Program& p, const std::string& scratch, std::vector<uint32_t>* shot) {
    const std::string errors = scratch + "/" + p.name + ".err";
    Child child(start(p.argv, p.env, p.input, errors));
    const auto stillRunning = [&] {
        if (!child.alive()) plat::raise(p.name + " ended early: " + readText(errors));
    };
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    stillRunning();
    const long long ticks0 = cpuTicks(child.pid());
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(g_seconds));
    const long long ticks1 = cpuTicks(child.pid());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Sample s;
    s.cpuPercent = 100.0 * double(ticks1 - ticks0) / double(::sysconf(_SC_CLK_TCK)) / wall;
    s.peakMB = peakMegabytes(child.pid());
    if (shot) *shot = capturedWindow(scratch, p.name);
    stillRunning();
    return s;
}

// ---- screen capture -----------------------------------------------------------

uint32_t bigEndian(const std::string& b, size_t at) {
    if (at + 4 > b.size()) plat::raise("the screen capture is cut short");
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

std::vector<uint32_t> capturedWindow(const std::string& scratch, const std::string& name) {
    const std::string file = scratch + "/" + name + ".xwd";
    const pid_t pid = start({"xwd", "-root", "-silent", "-out", file}, testing_support::mergedEnvironment({}), "",
                            scratch + "/xwd.err");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) plat::raise("xwd failed: " + readText(scratch + "/xwd.err"));
    const std::string b = readText(file);
    // The XWD header: 25 big-endian words, then the colour map, then the pixels.
    const uint32_t headerSize = bigEndian(b, 0), byteOrder = bigEndian(b, 7 * 4), bpp = bigEndian(b, 11 * 4),
                   bytesPerLine = bigEndian(b, 12 * 4), colours = bigEndian(b, 19 * 4),
                   width = bigEndian(b, 4 * 4), height = bigEndian(b, 5 * 4);
    // Little-endian pixels of 3 or 4 bytes (blue, green, red first).
    const uint32_t bytesPerPixel = bpp / 8;
    if ((bpp != 24 && bpp != 32) || bytesPerLine < width * bytesPerPixel || byteOrder != 0 || width < 640 ||
        height < 480)
        plat::raise("the screen capture is not of 24- or 32-bit little-endian pixels, at least 640 x 480");
    const size_t pixels = size_t(headerSize) + size_t(colours) * 12;
    if (pixels + size_t(bytesPerLine) * height > b.size()) plat::raise("the screen capture is cut short");
    const uint32_t left = (width - 640) / 2, top = (height - 480) / 2;
    std::vector<uint32_t> window(640 * 480);
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(b.data() + pixels + size_t(top + y) * bytesPerLine +
                                                             size_t(left + x) * bytesPerPixel);
            window[size_t(y) * 640 + x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    return window;
}

// ---- the scenes as files the programs read ----------------------------------------

struct Setup {
    Program game, barePlay, editor, bareEditor;
    bench::DrawList playList, editorList;
};

Setup prepare(const std::string& scratch) {
    const std::string dist = DIST_DIR;
    // In a window whatever the caller's environment says.
    const std::vector<std::string> common = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "PLAT_HEADLESS=0"};
    auto withCommon = [&common](std::vector<std::string> more) {
        more.insert(more.end(), common.begin(), common.end());
        return testing_support::mergedEnvironment(more);
    };
    // The game: Escape ends the intro, a key the title picture, Enter starts
    // play from the menu; the last line keeps the script from running out.
    writeText(scratch + "/play.script", "1 key 27\n6 key 32\n10 key 13\n1000000000 key 0\n");
    Setup s;
    bench::enterPlay();
    s.playList = bench::playDraws();
    writeText(scratch + "/play.draws", bench::writeDrawList(s.playList));
    // The editor: the picture's path on standard input, L loads the painted map.
    fs::copy_file(bench::resolved("map/map.png"), scratch + "/map.png");
    writeText(scratch + "/map.map", bench::paintedObjectMap());
    writeText(scratch + "/picture.txt", scratch + "/map.png\n");
    writeText(scratch + "/editor.script", "2 key 76\n1000000000 key 0\n");
    bench::enterEditor();
    s.editorList = bench::editorDraws();
    writeText(scratch + "/editor.draws", bench::writeDrawList(s.editorList));

    s.game = {"castaway", {dist + "/castaway"},
              withCommon({"PLAT_INPUT_SCRIPT=" + scratch + "/play.script", "PLAT_SEED=" + std::to_string(bench::kSceneSeed)}),
              ""};
    s.barePlay = {"bare_window-play", {BARE_WINDOW, "play", dist, scratch + "/play.draws"}, withCommon({}), ""};
    s.editor = {"mapeditor", {dist + "/mapeditor"}, withCommon({"PLAT_INPUT_SCRIPT=" + scratch + "/editor.script"}),
                scratch + "/picture.txt"};
    s.bareEditor = {"bare_window-editor", {BARE_WINDOW, "editor", dist, scratch + "/editor.draws"}, withCommon({}), ""};
    return s;
}

// The project's and the baseline's sample of a round; in the first round
// both screens are captured and must show the same frame.
std::pair<Sample, Sample> pairOfRuns(const Program& project, const Program& bare, const bench::DrawList& list,
                                     const std::string& scratch, int round, const char* what) {
    std::vector<uint32_t> projectShot, bareShot;
    const bool shoot = round == 0;
    auto samples = bench::inTurn(
        round, [&] { return measure(project, scratch, shoot ? &projectShot : nullptr); },
        [&] { return measure(bare, scratch, shoot ? &bareShot : nullptr); });
    if (shoot) bench::checkSameFrame(what, projectShot.data(), bareShot.data(), 640 * 4, list);
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i += 2) {
        const int value = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
        if (std::strcmp(argv[i], "--rounds") == 0 && value > 0) g_rounds = value;
        else if (std::strcmp(argv[i], "--seconds") == 0 && value > 0) g_seconds = value;
        else {
            std::fprintf(stderr, "usage: bench_window [--rounds N] [--seconds S]\n");
            return 2;
        }
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "bench_window: no DISPLAY; scripts/bench.sh starts an Xvfb for it\n");
        return 1;
    }
    plat::init({true});
    std::string scratch;
    int rc = 0;
    try {
        std::string error;
        if (!bench::enterShippedTree(DIST_DIR, error)) plat::raise(error);
        std::string tmpl = (fs::temp_directory_path() / "wrackholm-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) plat::raise("cannot make a scratch folder");
        scratch = tmpl;
        const Setup s = prepare(scratch);
        std::printf("# windowed on display %s: %d rounds of %d s each, after %d s to settle\n", display, g_rounds,
                    g_seconds, kSettleSeconds);
        std::fflush(stdout);
        // The programs send a frame only when it changed; the baseline sends every one.
        bench::Figure playCpu{"play-cpu", 0.25, "% of a core", 1, {}, {}};
        bench::Figure editorCpu{"editor-cpu", 0.25, "% of a core", 1, {}, {}};
        bench::Figure playRss{"play-rss", 1.2, "MB", 1, {}, {}};
        for (int r = 0; r < g_rounds; ++r) {
            auto [game, barePlay] = pairOfRuns(s.game, s.barePlay, s.playList, scratch, r, "play window");
            auto [editor, bareEditor] = pairOfRuns(s.editor, s.bareEditor, s.editorList, scratch, r, "editor window");
            playCpu.add(game.cpuPercent, barePlay.cpuPercent);
            playRss.add(game.peakMB, barePlay.peakMB);
            editorCpu.add(editor.cpuPercent, bareEditor.cpuPercent);
        }
        playCpu.print();
        editorCpu.print();
        playRss.print();
    } catch (const plat::RuntimeError& e) {
        std::fprintf(stderr, "bench_window: %s\n", e.what());
        rc = 1;
    }
    if (!scratch.empty()) {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
    plat::shutdown();
    return rc;
}
