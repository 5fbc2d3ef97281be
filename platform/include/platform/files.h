// Files. Every open goes through one resolver that matches path components
// without regard to letter case when the exact path does not exist.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/buffer.h"

namespace plat {

// The exact path if it exists; else the first existing path whose components
// match without regard to case, trying at each component the exact spelling
// first and then every other match in name order (so of two folders that
// differ only in case, the one that holds the file is found). When none
// exists, the longest leading part that exists is taken so and the rest is
// kept as given, so a new file is created under that name.
std::string resolvePath(const std::string& path);

// The reason given for a folder, FIFO, device or socket where a file is
// read or replaced.
extern const char* const kNotARegularFile;

// Why a file cannot be opened for reading, as a kind to decide by; the
// reason texts say the same in words.
enum class OpenFault { None, NoSuchFile, NotARegularFile, CannotOpen };

// A stdio stream reading path, for decoders that read through stdio; nullptr
// when it cannot be opened. Only a regular file can: a FIFO, device or socket
// counts as one that cannot be opened. Then `reason`, when given, says why:
// "no such file", kNotARegularFile or "cannot be opened (...)", and `fault`,
// when given, is its kind; else `size`, when given, gets the file's size in
// bytes, and `fault` is None.
std::FILE* openForReading(const std::string& path, std::string* reason = nullptr, uint64_t* size = nullptr,
                          OpenFault* fault = nullptr);

// Owns a stdio stream, such as one openForReading gives, and closes it.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The longest path kept from a line that names one (typed at the editor's
// prompt, answered by the file dialog): the system's own limit, PATH_MAX,
// which counts the closing zero byte, so it opens no path this long.
constexpr size_t kMaxPathBytes = 4096;

// A text file read line by line.
class InFile {
public:
    // nullptr when the file cannot be opened; then `reason`, when given,
    // says why (see openForReading).
    static std::unique_ptr<InFile> open(const std::string& path, std::string* reason = nullptr);
    ~InFile();
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;
    // The next line into `line`: the bytes up to a line feed, carriage
    // returns dropped; a zero byte or the end of the file also ends it. Only
    // its first maxBytes bytes are kept; the rest of the line is read past,
    // never stored. False, with `line` empty, once the file has ended.
    bool readLine(std::string& line, size_t maxBytes);

private:
    explicit InFile(std::FILE* f) : f_(f) {}
    std::FILE* f_;
};

// The whole file, opened as openForReading opens it, into a buffer that is
// not zeroed first; a file larger than maxBytes is refused before anything is
// allocated for it. On failure `reason` says why, as openForReading does, or
// "too large (N bytes)" or "cannot be read".
bool readWholeFile(const std::string& path, UninitVector<uint8_t>& out, uint64_t maxBytes, std::string& reason);
// No more than the first maxBytes of the file, however long it is, opened as
// openForReading opens it; `size` gets the whole file's size from the open
// file. On failure `reason` says why, as readWholeFile does, and `fault`,
// when given, why it could not be opened (None when it was, and its read
// failed).
bool readFileStart(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out, uint64_t& size,
                   std::string& reason, OpenFault* fault = nullptr);

// What replaceWholeFile did.
enum class Replaced {
    Yes,         // the new file is in place, and so flushed that it outlasts a power cut
    NotFlushed,  // the new file is in place, but its folder could not be flushed after
                 // the rename, so a power cut may still undo it
    No,          // nothing changed: the old file, or none, stays
};

// Replaces the file at path, found as every open finds it, with bytes in one
// step: a temporary file made under a fresh name in the target's folder is
// written, flushed and renamed over it, and then the folder is flushed, so
// the new file outlasts a power cut. A symbolic link is followed to a regular
// file or to a name that does not exist yet, so that file gets the bytes and
// the link stays a link; any other target (a folder, FIFO, device or socket)
// is refused with kNotARegularFile before anything is written. Unless the
// result is Yes, reason holds the system's reason ("No space left on
// device", ...); with No the old file stays as it was and nothing is left
// behind.
Replaced replaceWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason);

// Lower-cases a UTF-8 text: ASCII letters and the Unicode lower-case mapping;
// bytes that are not UTF-8 stay as they are. The resolver compares names so.
std::string lowerCaseUtf8(const std::string& text);
bool fileExists(const std::string& path);

}  // namespace plat
