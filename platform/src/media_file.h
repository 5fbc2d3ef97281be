// Opening the files that the decoders read (pictures and sounds).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/buffer.h"

namespace plat::internal {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The file at path and its size in bytes, as openForReading opens it (only
// a regular file), owned so that it closes on every path.
FilePtr openRegularFile(const std::string& path, std::string& reason, uint64_t& size);

// The whole file in a buffer of exactly its size; a file larger than
// maxBytes is refused before anything is allocated for it.
bool readRegularFile(const std::string& path, uint64_t maxBytes, UninitVector<uint8_t>& out, std::string& reason);

}  // namespace plat::internal
