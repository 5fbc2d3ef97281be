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
};

// extraEnv: "NAME=value" entries added to (or replacing those of) this
// process's environment. The program reads `input` on its standard input,
// which then ends, so a program that asks for more never waits on the
// terminal of whoever runs the tests.
ProcessResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                         int timeoutMs = 60000, const std::string& input = "");

}  // namespace testing_support
