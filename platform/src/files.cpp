#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <map>
#include <mutex>
#include <random>

#include "platform/system.h"
#include "platform/testing.h"

namespace plat {

namespace {
// Decodes one UTF-8 sequence; invalid bytes pass through as themselves.
size_t decodeUtf8(const std::string& s, size_t i, char32_t& cp) {
    unsigned char c = s[i];
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) { cp = 0xFFFFFFFF; return 1; }
    if (len == 1) { cp = c; return 1; }
    char32_t v = c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) {
        unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80) { cp = 0xFFFFFFFF; return 1; }
        v = (v << 6) | (cc & 0x3F);
    }
    // An overlong form is no character: it stays bytes, so it never becomes
    // the "/" or "." that it spells.
    static const char32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < shortest[len]) { cp = 0xFFFFFFFF; return 1; }
    cp = v;
    return len;
}

void encodeUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
    }
}

locale_t utf8Locale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    return loc;
}

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// A folder's entries by their lower-cased names. The programs look up the
// same few folders in another case again and again (every "Sfx/" sound in
// "sfx/"), so a listing is kept while the folder stays the same. It is kept
// only once the folder's last change lies two seconds in the past: file
// systems stamp changes coarsely, and a change in the same tick as the
// listing would otherwise go unseen.
struct Listing {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec changed{};
    std::multimap<std::string, std::string> byFolded;
};

bool sameFolder(const Listing& l, const struct stat& st) {
    return l.dev == st.st_dev && l.ino == st.st_ino && l.changed.tv_sec == st.st_mtim.tv_sec &&
           l.changed.tv_nsec == st.st_mtim.tv_nsec;
}

bool settled(const struct stat& st) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - st.st_mtim.tv_sec > 2;
}

// The names in `dir` whose lower-cased form is `folded`, in name order.
std::vector<std::string> foldedEntries(const std::string& dir, const std::string& folded) {
    static std::mutex lock;
    static std::map<std::string, Listing> kept;
    const std::string folder = dir.empty() ? "." : dir;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    std::lock_guard<std::mutex> hold(lock);
    auto it = kept.find(folder);
    Listing fresh;
    const Listing* listing = it != kept.end() && sameFolder(it->second, st) ? &it->second : nullptr;
    if (!listing) {
        DIR* d = ::opendir(folder.c_str());
        if (!d) return {};
        fresh = Listing{st.st_dev, st.st_ino, st.st_mtim, {}};
        while (dirent* e = ::readdir(d)) fresh.byFolded.emplace(lowerCaseUtf8(e->d_name), e->d_name);
        ::closedir(d);
        listing = &fresh;
        if (settled(st)) {
            if (kept.size() >= 64) kept.clear();
            listing = &(kept[folder] = std::move(fresh));
        }
    }
    std::vector<std::string> names;
    auto range = listing->byFolded.equal_range(folded);
    for (auto e = range.first; e != range.second; ++e) names.push_back(e->second);
    std::sort(names.begin(), names.end());
    return names;
}

// The entries of the folder `dir` (empty, "/" or ending in '/') that name
// `comp` without regard to case: the exact spelling first when it exists,
// then the others in name order, so the choice does not depend on the
// folder's order.
std::vector<std::string> matchingEntries(const std::string& dir, const std::string& comp) {
    std::vector<std::string> hits;
    if (exists(dir + comp)) hits.push_back(comp);
    for (std::string& name : foldedEntries(dir, lowerCaseUtf8(comp)))
        if (name != comp) hits.push_back(std::move(name));
    return hits;
}

bool isLiteral(const std::string& comp) { return comp.empty() || comp == "." || comp == ".."; }

// Below `dir`, the first existing path that spells comps[i, end) in any case.
// Folders that differ only in case are each searched in turn, so a file is
// found in whichever of them holds it. `tries` bounds the work that a tree of
// many twins, or a path of thousands of parts, can cause.
bool findExisting(const std::string& dir, const std::vector<std::string>& comps, size_t i, size_t end,
                  int& tries, std::string& found) {
    const std::vector<std::string> names =
        isLiteral(comps[i]) ? std::vector<std::string>{comps[i]} : matchingEntries(dir, comps[i]);
    for (const std::string& name : names) {
        if (--tries < 0) return false;
        const std::string path = dir + name;
        if (i + 1 == end) {
            if (exists(path)) {
                found = path;
                return true;
            }
        } else if (findExisting(path + "/", comps, i + 1, end, tries, found)) {
            return true;
        }
    }
    return false;
}
}  // namespace

std::string lowerCaseUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        size_t n = decodeUtf8(text, i, cp);
        if (cp == 0xFFFFFFFF) { out += text[i]; i += 1; continue; }
        if (cp < 0x80) {
            out += char(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
        } else {
            locale_t loc = utf8Locale();
            char32_t lower = loc ? char32_t(towlower_l(wint_t(cp), loc)) : cp;
            encodeUtf8(lower, out);
        }
        i += n;
    }
    return out;
}

std::string resolvePath(const std::string& path) {
    if (path.empty() || exists(path)) return path;
    const std::string root = path[0] == '/' ? "/" : "";
    std::vector<std::string> comps;
    for (size_t pos = root.size();;) {
        size_t slash = path.find('/', pos);
        comps.push_back(path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos));
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    // The longest leading part that exists in some case; the rest, which
    // exists in no case, is kept as given, so a new file is created there.
    // One budget for all the parts tried, so the work stays bounded however
    // many parts the path has (a path of many slashes has thousands).
    int tries = 1000;
    for (size_t end = comps.size(); end > 0 && tries > 0; --end) {
        std::string found;
        if (!findExisting(root, comps, 0, end, tries, found)) continue;
        for (size_t i = end; i < comps.size(); ++i) found += "/" + comps[i];
        return found;
    }
    return path;
}

const char* const kNotARegularFile = "not a regular file";

std::FILE* openForReading(const std::string& path, std::string* reason, uint64_t* size, OpenFault* fault) {
    if (fault) *fault = OpenFault::None;
    auto fail = [reason, fault](OpenFault kind, const std::string& why) -> std::FILE* {
        if (reason) *reason = why;
        if (fault) *fault = kind;
        return nullptr;
    };
    auto failWithErrno = [&fail](int e) {
        if (e == ENOENT || e == ENOTDIR) return fail(OpenFault::NoSuchFile, "no such file");
        return fail(OpenFault::CannotOpen, "cannot be opened (" + std::string(std::strerror(e)) + ")");
    };
    const std::string real = resolvePath(path);
    // A FIFO, device or socket could block the program for ever or never end:
    // only a regular file counts as one that can be opened. Checked again on
    // the open file, which O_NONBLOCK keeps from waiting for a writer.
    struct stat st;
    if (::stat(real.c_str(), &st) != 0) return failWithErrno(errno);
    if (!S_ISREG(st.st_mode)) return fail(OpenFault::NotARegularFile, kNotARegularFile);
    int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failWithErrno(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return fail(OpenFault::NotARegularFile, kNotARegularFile);
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int e = errno;
        ::close(fd);
        return failWithErrno(e);
    }
    if (size) *size = uint64_t(st.st_size);
    return f;
}

std::unique_ptr<InFile> InFile::open(const std::string& path, std::string* reason) {
    std::FILE* f = openForReading(path, reason);
    if (!f) return nullptr;
    return std::unique_ptr<InFile>(new InFile(f));
}

InFile::~InFile() {
    if (f_) std::fclose(f_);
}

// An InFile is read by one thread, so its bytes come without taking the
// stream's lock for each.
bool InFile::readLine(std::string& line, size_t maxBytes) {
    line.clear();
    int c = getc_unlocked(f_);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n' && c != 0; c = getc_unlocked(f_))
        if (c != '\r' && line.size() < maxBytes) line += char(c);
    return true;
}

// In one piece of the file's size.
bool readWholeFile(const std::string& path, UninitVector<uint8_t>& out, uint64_t maxBytes, std::string& reason) {
    uint64_t size = 0;
    FilePtr f(openForReading(path, &reason, &size));
    if (!f) return false;
    if (size > maxBytes) {
        reason = "too large (" + std::to_string(size) + " bytes)";
        return false;
    }
    out.resize(size_t(size));
    if (std::fread(out.data(), 1, out.size(), f.get()) != out.size()) {
        reason = "cannot be read";
        return false;
    }
    return true;
}

bool readFileStart(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out, uint64_t& size,
                   std::string& reason, OpenFault* fault) {
    FilePtr f(openForReading(path, &reason, &size, fault));
    if (!f) return false;
    // The size may have changed since it was asked: what is read counts.
    out.resize(maxBytes);
    out.resize(std::fread(out.data(), 1, out.size(), f.get()));
    if (std::ferror(f.get())) {
        reason = "cannot be read";
        return false;
    }
    return true;
}

bool fileExists(const std::string& path) {
    return exists(resolvePath(path));
}

namespace {
// A name no one can know ahead, so none can be planted there for a save.
std::string randomLetters() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::string six;
    for (int i = 0; i < 6; ++i) six += letters[random() % (sizeof letters - 1)];
    return six;
}
}  // namespace

std::string (*test::temporarySuffix)() = randomLetters;

namespace {
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file that path names once its symbolic links are followed (a link's
// text counts from the link's folder); a path that does not exist is its own.
bool followLinks(std::string path, std::string& target, int& error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = errno;
                return false;
            }
            target = path;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = path;
            return true;
        }
        std::vector<char> text(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0 || size_t(n) >= text.size()) {
            error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        std::string to(text.data(), size_t(n));
        path = !to.empty() && to[0] == '/' ? to : folderOf(path) + to;
    }
    error = ELOOP;
    return false;
}

// A new file beside target under a fresh name: O_EXCL makes sure nothing that
// already has the name, a planted link least of all, is opened.
int createTemporary(const std::string& target, std::string& name) {
    const std::string stem = folderOf(target) + "." + target.substr(folderOf(target).size()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + test::temporarySuffix();
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// A full disk may show only here; a file system that cannot flush is no fault.
bool flushToDisk(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS; }

// A rename is kept in the folder, which is flushed for it to outlast a power
// cut. A folder that may be written but not read cannot be opened to flush
// it; that is no fault of the save.
bool flushFolder(const std::string& file) {
    const std::string folder = folderOf(file);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES;
    const bool ok = flushToDisk(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}
}  // namespace

Replaced replaceWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason) {
    std::string target;
    int error = 0;
    if (!followLinks(resolvePath(path), target, error)) {
        reason = std::strerror(error);
        return Replaced::No;
    }
    // Renaming over a device, FIFO or socket would put a file in its place.
    struct stat found;
    if (::lstat(target.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) {
        reason = kNotARegularFile;
        return Replaced::No;
    }
    // A signal that would end the program waits until the temporary file is
    // renamed or removed, so none is left behind.
    SignalHold hold;
    std::string temporary;
    int fd = createTemporary(target, temporary);
    if (fd < 0) {
        reason = std::strerror(errno);
        return Replaced::No;
    }
    struct stat st;
    bool ok = (::stat(target.c_str(), &st) != 0 || ::fchmod(fd, st.st_mode & 07777) == 0) &&
              writeAll(fd, bytes) && flushToDisk(fd);
    error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (ok) {
        if (flushFolder(target)) return Replaced::Yes;
        reason = std::strerror(errno);
        return Replaced::NotFlushed;
    }
    ::unlink(temporary.c_str());
    reason = std::strerror(error);
    return Replaced::No;
}

}  // namespace plat
