// Opening the files that the decoders read.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace plat::internal {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The file at path (through the case resolver) and its size in bytes. Only
// regular files open, so a folder, a FIFO or a device is refused at once
// instead of blocking the load. nullptr with the reason when it cannot be
// opened: "no such file", "not a regular file", "cannot be opened (...)".
FilePtr openRegularFile(const std::string& path, std::string& reason, uint64_t& size);

}  // namespace plat::internal
