#include "platform/system.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <new>
#include <random>
#include <thread>

#include "internal.h"
#include "platform/files.h"
#include "platform/input.h"

extern char** environ;

namespace plat {

void raise(const std::string& text) { throw RuntimeError(text); }
void exitProcess(int code) { throw ProcessExit{code}; }

void enterProgramFolder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return;
    buf[n] = 0;
    std::string exe(buf);
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return;
    std::string dir = exe.substr(0, slash);
    if (::chdir(dir.empty() ? "/" : dir.c_str()) != 0) std::perror("chdir");
}

namespace {
constexpr const char* kOutOfMemory = "Out of memory";

void reportRunTimeError(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// An exception that leaves a thread, or a destructor, would abort the program.
[[noreturn]] void onTerminate() {
    try {
        if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        reportRunTimeError(kOutOfMemory);
        std::_Exit(255);
    } catch (...) {
    }
    std::abort();
}

// Holds in the bits above the low byte; the first held-back signal in it.
constexpr int kHoldUnit = 256;
std::atomic<int> g_signals{0};
static_assert(std::atomic<int>::is_always_lock_free, "used by a signal handler");

[[noreturn]] void endBySignal(int sig) {
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    // Inside the handler the signal is blocked; unblocked, it ends the process.
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void onEndSignal(int sig) {
    int state = g_signals.load();
    for (;;) {
        if (state < kHoldUnit) endBySignal(sig);
        int next = (state & 0xFF) ? state : state | sig;
        if (g_signals.compare_exchange_weak(state, next)) return;
    }
}
}  // namespace

void endOnSignals() {
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        // A signal held back during a save must not fail the save's calls.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

SignalHold::SignalHold() { g_signals.fetch_add(kHoldUnit); }

SignalHold::~SignalHold() {
    int state = g_signals.load();
    int next;
    do {
        next = state - kHoldUnit;
        if (next < kHoldUnit) next = 0;  // the last hold: nothing waits any more
    } while (!g_signals.compare_exchange_weak(state, next));
    if (next == 0 && (state & 0xFF)) endBySignal(state & 0xFF);
}

int runProgram(int (*body)()) {
    endOnSignals();
    std::set_terminate(onTerminate);
    int rc = 0;
    try {
        enterProgramFolder();
        init();
        rc = body();
    } catch (const ProcessExit& e) {
        rc = e.code;
    } catch (const RuntimeError& e) {
        reportRunTimeError(e.what());
        rc = -1;
    } catch (const std::bad_alloc&) {
        reportRunTimeError(kOutOfMemory);
        rc = -1;
    }
    shutdown();
    return rc;
}

// ---- clock ----------------------------------------------------------------

namespace {
using SteadyClock = std::chrono::steady_clock;
SteadyClock::time_point g_start = SteadyClock::now();
bool g_manualClock = false;
int64_t g_manualNow = 0;

std::mt19937_64 g_rng{1};
std::function<int(int)> g_randomSource;

std::vector<std::string> g_debugLines;
std::mutex g_debugMutex;
bool g_headless = false;
bool g_initialised = false;
}  // namespace

int64_t millis() {
    if (g_manualClock) return g_manualNow;
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - g_start).count();
}

void sleepMs(int ms) {
    if (ms < 0) ms = 0;
    if (g_manualClock) {
        g_manualNow += ms;
        return;
    }
    SDL_Delay(Uint32(ms));
}

void useManualClock(int64_t start) {
    g_manualClock = true;
    g_manualNow = start;
}

void advanceClock(int64_t ms) {
    if (g_manualClock) g_manualNow += ms;
}

void seedRandom(uint64_t seed) { g_rng.seed(seed); }

uint64_t startSeed() {
    if (const char* s = std::getenv("PLAT_SEED")) return std::strtoull(s, nullptr, 10);
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count());
}

int randomInt(int n) {
    if (n < 1) return 1;
    if (g_randomSource) return g_randomSource(n);
    std::uniform_int_distribution<int> dist(1, n);
    return dist(g_rng);
}

void setRandomSource(std::function<int(int)> source) { g_randomSource = std::move(source); }

// ---- debug log ------------------------------------------------------------

void debugLog(const std::string& text) {
    // The stream layer logs from its own threads too.
    std::lock_guard<std::mutex> lock(g_debugMutex);
    // Kept in memory only up to a bound; the player never sees it.
    if (g_debugLines.size() < 10000) g_debugLines.push_back(text);
    if (const char* path = std::getenv("PLAT_DEBUG_LOG")) {
        std::ofstream out(path, std::ios::app);
        out << text << '\n';
    }
}

const std::vector<std::string>& debugLogLines() { return g_debugLines; }
void clearDebugLog() {
    std::lock_guard<std::mutex> lock(g_debugMutex);
    g_debugLines.clear();
}

// ---- start and end --------------------------------------------------------

bool isHeadless() { return g_headless; }

void init(const InitOptions& options) {
    if (g_initialised) return;
    g_initialised = true;
    const char* env = std::getenv("PLAT_HEADLESS");
    g_headless = options.headless || (env && *env && std::strcmp(env, "0") != 0);
    if (g_headless) {
        useManualClock(0);
    } else {
        // Signals end the program (endOnSignals); SDL would make them a
        // close request, which the screens that wait leave pending.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
            raise(std::string("Cannot start the display: ") + SDL_GetError());
        g_start = SteadyClock::now();
    }
    internal::initSound(g_headless);
    internal::initInput(g_headless);
    internal::startReplay();
}

void shutdown() {
    if (!g_initialised) return;
    internal::shutdownDisplay();
    internal::shutdownSound();
    if (!g_headless) SDL_Quit();
    g_initialised = false;
}

// ---- console --------------------------------------------------------------

void writePrompt(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

bool readConsoleLine(std::string& line, size_t maxBytes) {
    line.clear();
    int c = std::getchar();
    if (c == EOF) return false;
    bool ended = false;  // a zero character ends the line; the rest is skipped
    while (c != EOF && c != '\n') {
        if (c == 0) ended = true;
        else if (c != '\r' && !ended && line.size() < maxBytes) line += char(c);
        c = std::getchar();
    }
    return true;
}

// ---- child programs -------------------------------------------------------

namespace {
// Starts a program found on PATH with an argument vector, never a shell.
// When outFd is given, the child's standard output goes into a pipe.
pid_t spawnProgram(const std::vector<std::string>& args, int* outFd) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (outFd) {
        if (::pipe(fds) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (outFd) {
        ::close(fds[1]);
        if (rc != 0) { ::close(fds[0]); return -1; }
        *outFd = fds[0];
    }
    return rc == 0 ? pid : -1;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p(path);
    size_t pos = 0;
    while (pos <= p.size()) {
        size_t colon = p.find(':', pos);
        std::string dir = p.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        if (dir.empty()) dir = ".";
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        pos = colon + 1;
    }
    return false;
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return path;
    return std::string(buf) + "/" + path;
}

// What a dialog prints: a path and its line end. Only the first bytes are
// kept, one more than the longest path; of the rest nothing is stored, but
// anything in it other than line ends makes the answer too long.
struct DialogAnswer {
    std::string text;
    bool tooLong = false;

    void add(const char* bytes, size_t n) {
        const size_t kept = std::min(n, kMaxPathBytes + 1 - text.size());
        text.append(bytes, kept);
        for (size_t i = kept; i < n && !tooLong; ++i) tooLong = bytes[i] != '\n' && bytes[i] != '\r';
    }
    // Reads what the pipe holds now, to its end or until it would wait.
    void drain(int fd) {
        char buf[1024];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) add(buf, size_t(n));
    }
    // The answer without its line ends; false when it is longer than a path.
    bool path(std::string& out) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (tooLong || text.size() > kMaxPathBytes) return false;
        out = text;
        return true;
    }
};

// Runs a dialog program, keeping the window responsive while it waits,
// and returns what it printed without the final line end.
std::string runDialog(const std::vector<std::string>& args) {
    int fd = -1;
    pid_t pid = spawnProgram(args, &fd);
    if (pid < 0) return "";
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    DialogAnswer answer;
    int status = 0;
    bool done = false;
    while (!done) {
        answer.drain(fd);
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) done = true;
        else {
            internal::pumpDroppingKeys();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    answer.drain(fd);
    ::close(fd);
    internal::pumpDroppingKeys();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    std::string chosen;
    if (!answer.path(chosen)) {
        std::fprintf(stderr, "The file dialog answered with a path longer than %zu bytes; nothing is chosen.\n",
                     kMaxPathBytes);
        return "";
    }
    return chosen;
}

// "map:map" -> a description and a glob that matches ".map" in any case.
void splitFilter(const std::string& filter, std::string& desc, std::string& glob) {
    size_t colon = filter.find(':');
    desc = filter.substr(0, colon);
    std::string ext = colon == std::string::npos ? filter : filter.substr(colon + 1);
    glob = "*.";
    for (char c : ext) {
        if (std::isalpha((unsigned char)c)) {
            glob += '[';
            glob += char(std::tolower((unsigned char)c));
            glob += char(std::toupper((unsigned char)c));
            glob += ']';
        } else {
            glob += c;
        }
    }
}
}  // namespace

std::string openFileDialog(const std::string& title, const std::string& filter,
                           const std::string& startFolder) {
    std::string desc, glob;
    splitFilter(filter, desc, glob);
    std::string folder = absolutePath(resolvePath(startFolder));
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (onPath("zenity")) {
        return runDialog({"zenity", "--file-selection", "--title=" + title,
                          "--file-filter=" + desc + " | " + glob, "--filename=" + folder});
    }
    if (onPath("kdialog")) {
        return runDialog({"kdialog", "--title", title, "--getopenfilename", folder, glob + "|" + desc});
    }
    std::fputs("No file dialog program (zenity or kdialog) is installed.\n", stderr);
    return "";
}

bool openDocument(const std::string& path) {
    std::string abs = absolutePath(resolvePath(path));
    // Built before the fork: the child of a threaded process should not allocate.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), abs.data(), nullptr};
    // Double fork: the viewer is reaped by init and never blocks the game.
    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        pid_t grandchild = -1;
        int rc = posix_spawnp(&grandchild, argv[0], nullptr, nullptr, argv, environ);
        ::_exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    if (child > 0) {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    const bool started = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!started) debugLog("cannot start the document viewer");
    return started;
}

}  // namespace plat
