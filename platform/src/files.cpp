#include "platform/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/system.h"

namespace plat {

namespace {
bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

// The entry of dir whose name equals name without regard to case; the first
// in name order, so the choice does not depend on the directory's order.
bool findEntry(const std::string& dir, const std::string& name, std::string& found) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    std::vector<std::string> hits;
    while (dirent* e = ::readdir(d)) {
        if (sameIgnoringCase(e->d_name, name)) hits.push_back(e->d_name);
    }
    ::closedir(d);
    if (hits.empty()) return false;
    std::sort(hits.begin(), hits.end());
    found = hits.front();
    return true;
}
}  // namespace

std::string resolvePath(const std::string& path) {
    if (path.empty() || exists(path)) return path;
    std::string out;
    size_t pos = 0;
    if (path[0] == '/') { out = "/"; pos = 1; }
    bool matching = true;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string comp = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        std::string next;
        if (comp.empty() || comp == "." || comp == "..") {
            next = comp;
        } else if (matching) {
            std::string candidate = out + comp;
            std::string found;
            if (exists(candidate)) next = comp;
            else if (findEntry(out, comp, found)) next = found;
            else { next = comp; matching = false; }
        } else {
            next = comp;
        }
        out += next;
        if (slash == std::string::npos) break;
        out += '/';
        pos = slash + 1;
    }
    return out;
}

std::unique_ptr<InFile> InFile::open(const std::string& path) {
    std::string real = resolvePath(path);
    struct stat st;
    if (::stat(real.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
    std::FILE* f = std::fopen(real.c_str(), "rb");
    if (!f) return nullptr;
    return std::unique_ptr<InFile>(new InFile(f));
}

InFile::~InFile() {
    if (f_) std::fclose(f_);
}

std::string InFile::readLine() {
    std::string line;
    for (;;) {
        int c = std::fgetc(f_);
        if (c == EOF || c == '\n' || c == 0) break;
        if (c == '\r') continue;
        line += char(c);
    }
    return line;
}

uint8_t InFile::readByte() {
    int c = std::fgetc(f_);
    if (c == EOF) raise("Error reading from stream");
    return uint8_t(c);
}

bool InFile::atEnd() {
    int c = std::fgetc(f_);
    if (c == EOF) return true;
    std::ungetc(c, f_);
    return false;
}

std::unique_ptr<OutFile> OutFile::open(const std::string& path) {
    std::FILE* f = std::fopen(resolvePath(path).c_str(), "wb");
    if (!f) return nullptr;
    // Unbuffered, so the byte that cannot be written is the one that raises,
    // and nothing waits in a buffer for a close that a caller may not make.
    std::setvbuf(f, nullptr, _IONBF, 0);
    return std::unique_ptr<OutFile>(new OutFile(f));
}

OutFile::~OutFile() {
    if (f_) std::fclose(f_);
}

void OutFile::writeByte(uint8_t b) {
    if (!f_ || std::fputc(b, f_) == EOF) raise("Error writing to stream");
}

void OutFile::close() {
    if (!f_) return;
    bool ok = std::fflush(f_) == 0;
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    if (!ok) raise("Error writing to stream");
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    auto f = InFile::open(path);
    if (!f) return false;
    out.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f->f_)) > 0) out.insert(out.end(), buf, buf + n);
    return !std::ferror(f->f_);
}

bool fileExists(const std::string& path) {
    return exists(resolvePath(path));
}

}  // namespace plat
