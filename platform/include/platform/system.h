// System facilities: run-time errors, process end, clock, sleep, random
// numbers, debug log, console, file dialog and document viewer.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

// A run-time error that nothing handles: main writes text() without a line
// end to standard error and exits with -1.
class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(const std::string& text) : std::runtime_error(text) {}
};

// Thrown by exitProcess so that main (or a test) decides how the process ends.
struct ProcessExit {
    int code;
};

[[noreturn]] void raise(const std::string& text);
[[noreturn]] void exitProcess(int code);

// Makes the folder of the running executable the working directory.
void enterProgramFolder();

// Runs a program's body: sets up endOnSignals, enters the program folder,
// starts the platform, and turns ProcessExit into its exit code and an
// unhandled RuntimeError into its text on standard error (no line end) and
// exit code -1. An allocation failure, on any thread, ends the same way with
// the text "Out of memory", never an abort.
int runProgram(int (*body)());

// SIGINT and SIGTERM end the program at once, on every screen and at the
// console prompt, by the signal itself as a shell expects; they never become
// a window-close request. A signal that the program was started to ignore
// stays ignored. SIGXFSZ is ignored, so a file-size limit fails the write
// that reaches it instead of ending the program.
void endOnSignals();

// While one lives, SIGINT and SIGTERM wait: the first that came ends the
// program when the last hold ends. Keeps a file replacement whole.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};

// Starts every facility. Headless mode (tests, or PLAT_HEADLESS=1 in the
// environment) opens no window, plays no sound and uses the manual clock.
struct InitOptions {
    bool headless = false;
};
void init(const InitOptions& options = {});
void shutdown();
bool isHeadless();

// Milliseconds since start. 64-bit, so timer sums never overflow.
int64_t millis();
void sleepMs(int ms);

// Tests: a manual clock that only sleepMs (and advanceClock) moves.
void useManualClock(int64_t start);
void advanceClock(int64_t ms);

// Uniform random integer from 1 to n inclusive, from one generator.
void seedRandom(uint64_t seed);
// The seed for a new run: the wall clock in milliseconds, so runs differ;
// PLAT_SEED in the environment fixes it (replays).
uint64_t startSeed();
int randomInt(int n);
// Tests: every randomInt call asks this source instead (nullptr resets).
void setRandomSource(std::function<int(int n)> source);

// A debug log the player never sees (written to the file named by
// PLAT_DEBUG_LOG when that is set; kept in memory for tests).
void debugLog(const std::string& text);
const std::vector<std::string>& debugLogLines();
void clearDebugLog();

// Console of the editor.
void writePrompt(const std::string& text);  // no line end, flushed
// One line of standard input: the characters up to a line feed, carriage
// returns dropped; a zero character ends what is kept of it. Only the first
// maxBytes bytes are kept; the rest is read past, never stored. False at the
// end of the input.
bool readConsoleLine(std::string& line, size_t maxBytes);

// Native file-open dialog (zenity, else kdialog), started without a shell.
// filter "map:map" lets only files ending in ".map" (any case) be chosen.
// Returns the chosen path, or the empty text when cancelled or unavailable,
// and, with a line on standard error, when the dialog answers with more than
// a path of kMaxPathBytes (files.h).
std::string openFileDialog(const std::string& title, const std::string& filter,
                           const std::string& startFolder);

// Hands a document to the system's default viewer without blocking; false
// (and a debug-log line) when no viewer could be started.
bool openDocument(const std::string& path);

}  // namespace plat
