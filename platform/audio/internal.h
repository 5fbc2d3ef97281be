// Shared pieces of the stream layer's implementation.
#pragma once
#include <chrono>
#include <string>

namespace sa {

using Clock = std::chrono::steady_clock;

// Why something failed: a code of streamaudio.h and a text for the log.
struct Failure {
    int code = 0;
    std::string text;
    bool failed() const { return code != 0; }
};

struct Limits {
    int connectMs = 5000;
    int stallMs = 5000;
    // All of BASS_StreamCreateURL, every playlist entry tried included: half
    // a second under the 5 s it may take, for closing what was tried.
    int openMs = 4500;
};

// One line to the log handler (or nowhere); safe from any thread.
void log(const std::string& line);
// "text (error N)" as every fault is written.
std::string describe(const Failure& f);
// A URL longer than kMaxUrlBytes, measured without reading past the limit:
// whether named to BASS_StreamCreateURL or by a playlist, it is refused
// before any copy, with this failure.
bool urlTooLong(const char* url, Failure& why);

bool startsWithNoCase(const std::string& s, const std::string& prefix);
std::string lowerCase(std::string s);
// Without blanks, tabs and line ends at either end.
std::string trim(const std::string& s);

}  // namespace sa
