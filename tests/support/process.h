// Runs a program (found on PATH, started without a shell) and collects its
// exit status and both output streams.
#pragma once
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
    bool started = false;
    bool timedOut = false;  // killed after the time limit
    int exitCode = -1;      // as a shell sees it (0..255); -1 when it did not exit
    std::string out, err;
    int endSignal = 0;      // the signal that ended it, 0 when it exited
    bool signalled = false; // the cue was seen and RunOptions::signal sent
};

// extraEnv: "NAME=value" entries added to (or replacing those of) this
// process's environment. The program reads `input` on its standard input,
// which then ends, so a program that asks for more never waits on the
// terminal of whoever runs the tests.
ProcessResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                         int timeoutMs = 60000, const std::string& input = "");

// How a program shows that it has got where a test wants it. Each part that
// is not empty must hold: the text has appeared on its standard output or its
// standard error, the file exists. A test never guesses that by waiting a
// while, which a busy machine turns into a guess about another place.
struct Cue {
    std::string output;
    std::string errors;
    std::string file;
};

// How runProgramWith starts a program; the defaults start it as runProgram does.
struct RunOptions {
    std::vector<std::string> env;  // as extraEnv
    int timeoutMs = 60000;
    std::string input;             // standard input, from a pipe (at most 64 KiB)
    bool inputStaysOpen = false;   // the pipe is closed only once the program ended
    int signal = 0;                // sent to the program once, as soon as signalWhen holds
    Cue signalWhen;
    long long fileSizeLimit = -1;  // the program's RLIMIT_FSIZE in bytes; -1 leaves it
};
ProcessResult runProgramWith(const std::vector<std::string>& argv, const RunOptions& options);

}  // namespace testing_support
