#include "media_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace plat::internal {

FilePtr openRegularFile(const std::string& path, std::string& reason, uint64_t& size) {
    // O_NONBLOCK, so that opening a FIFO does not wait for a writer; it does
    // nothing to the reads of a regular file.
    const int fd = ::open(resolvePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        reason = e == ENOENT || e == ENOTDIR ? "no such file" : "cannot be opened (" + std::string(std::strerror(e)) + ")";
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reason = "not a regular file";
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        reason = "cannot be opened (" + std::string(std::strerror(errno)) + ")";
        ::close(fd);
        return nullptr;
    }
    size = uint64_t(st.st_size);
    return FilePtr(f);
}

bool readRegularFile(const std::string& path, uint64_t maxBytes, UninitVector<uint8_t>& out, std::string& reason) {
    uint64_t size = 0;
    FilePtr f = openRegularFile(path, reason, size);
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

}  // namespace plat::internal
