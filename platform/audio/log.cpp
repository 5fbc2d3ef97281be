/*
 * Routes the stream layer's fault lines to a replaceable handler and holds the small string
 * helpers the layer shares. The handler starts as standard error when STREAMAUDIO_DEBUG is set,
 * else as none. BASS_SetLogHandler swaps it atomically, and log holds one mutex while calling it,
 * so a handler never runs twice at once.
 */
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/audio/internal.h"
#include "platform/audio/streamaudio.h"

namespace {

void toStderr(const char* line) {
    std::fprintf(stderr, "streamaudio: %s\n", line);
}

SaLogProc defaultHandler() {
    return std::getenv("STREAMAUDIO_DEBUG") ? toStderr : nullptr;
}

// The environment is read once, during static initialisation, so setting STREAMAUDIO_DEBUG later
// changes nothing.
std::atomic<SaLogProc> handler{defaultHandler()};
std::mutex logMutex;  // one handler call at a time

}  // namespace

void BASS_SetLogHandler(SaLogProc proc) {
    handler = proc;
}

namespace sa {

void log(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (SaLogProc proc = handler.load()) proc(line.c_str());
}

std::string describe(const Failure& f) {
    return f.text + " (error " + std::to_string(f.code) + ")";
}

bool urlTooLong(const char* url, Failure& why) {
    // strnlen reads at most kMaxUrlBytes + 1 bytes. A URL of exactly 8192 bytes passes, and one of
    // 8193 or more fails.
    if (strnlen(url, kMaxUrlBytes + 1) <= kMaxUrlBytes) return false;
    why = {BASS_ERROR_ILLPARAM, "stream URL longer than " + std::to_string(kMaxUrlBytes) + " bytes"};
    return true;
}

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace sa
