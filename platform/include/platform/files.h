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

class InFile {
public:
    // nullptr when the file cannot be opened (see openForReading).
    static std::unique_ptr<InFile> open(const std::string& path);
    ~InFile();
    // Bytes up to a line feed; carriage returns dropped; a zero byte or the
    // end of the file also ends the line. At the end of the file: "".
    std::string readLine();
    // One byte; at the end of the file raises "Error reading from stream".
    uint8_t readByte();
    bool atEnd();

private:
    explicit InFile(std::FILE* f) : f_(f) {}
    std::FILE* f_;
};

class OutFile {
public:
    // nullptr when the file cannot be created or emptied.
    static std::unique_ptr<OutFile> open(const std::string& path);
    ~OutFile();
    // A byte that cannot be written raises "Error writing to stream".
    void writeByte(uint8_t b);
    // Flushes and closes; raises "Error writing to stream" on failure.
    void close();

private:
    explicit OutFile(std::FILE* f) : f_(f) {}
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

// Replaces the file at path, found as every open finds it, with bytes in one
// step: a temporary file made under a fresh name in the target's folder is
// written, flushed and renamed over it, and then the folder is flushed, so
// the new file outlasts a power cut. A symbolic link is followed to a regular
// file or to a name that does not exist yet, so that file gets the bytes and
// the link stays a link; any other target (a folder, FIFO, device or socket)
// is refused with kNotARegularFile before anything is written. On failure the
// old file stays as it was, nothing is left behind, and reason holds the
// system's reason ("No space left on device", ...). Only when the folder
// cannot be flushed after the rename is the new file already in place; that
// too is a failure, since it may not outlast a power cut.
bool replaceWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason);

// Lower-cases a UTF-8 text: ASCII letters and the Unicode lower-case mapping;
// bytes that are not UTF-8 stay as they are. The resolver compares names so.
std::string lowerCaseUtf8(const std::string& text);
bool fileExists(const std::string& path);

namespace test {
// The end of a save's temporary file name, "." + the target's name + "."
// + this: six random letters, each call new ones. A test may put its own
// here to know the name the next save tries first.
extern std::string (*temporarySuffix)();
}  // namespace test

}  // namespace plat
