/*
 * Opens regular files for the decoders and reads whole ones into memory, checking the size against
 * a cap before allocating; each failure sets reason and the file closes on return.
 */
#include "media_file.h"

#include "platform/files.h"

namespace plat::internal {

FilePtr openRegularFile(const std::string& path, std::string& reason, uint64_t& size) {
    return FilePtr(openForReading(path, &reason, &size));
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
    // A short read fails the whole load.
    if (std::fread(out.data(), 1, out.size(), f.get()) != out.size()) {
        reason = "cannot be read";
        return false;
    }
    return true;
}

}  // namespace plat::internal
