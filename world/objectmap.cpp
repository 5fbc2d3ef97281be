/*
 * Reads and writes the fixed-size object map through the platform file helpers. Reading asks for
 * at most the cell count and fills the cells only when that many bytes arrive; writing refuses a
 * file whose owner-write bit is clear and otherwise replaces the whole file.
 */
#include "world/objectmap.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/files.h"

namespace fs = std::filesystem;

ObjectMapRead readObjectMap(const std::string& path, ObjectMapCells& cells) {
    ObjectMapRead read;
    std::vector<uint8_t> bytes;
    std::string reason;
    plat::OpenFault fault = plat::OpenFault::None;
    if (!plat::readFileStart(path, cells.size(), bytes, read.fileBytes, reason, &fault)) {
        read.result = fault == plat::OpenFault::NotARegularFile ? ObjectMapRead::NotRegularFile : ObjectMapRead::CannotOpen;
        return read;
    }
    // The cells are left untouched on this and every other failing result.
    if (bytes.size() < cells.size()) {
        read.result = ObjectMapRead::Short;
        return read;
    }
    std::copy(bytes.begin(), bytes.end(), cells.begin());
    read.result = ObjectMapRead::Read;
    return read;
}

namespace {
// Checked by the mode bits, so a protected map stays protected even for a
// user (root) whom the system would let replace it.
bool isWriteProtected(const std::string& path) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    // Only the owner bit counts: mode 0444 is protected, 0644 is not. A missing file or a status
    // error counts as unprotected, so the write goes ahead.
    return !ec && fs::is_regular_file(st) && (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}
}  // namespace

plat::Replaced writeObjectMap(const std::string& path, const ObjectMapCells& cells, std::string& reason) {
    if (isWriteProtected(plat::resolvePath(path))) {
        reason = "the file is write-protected";
        return plat::Replaced::No;
    }
    return plat::replaceWholeFile(path, std::vector<uint8_t>(cells.begin(), cells.end()), reason);
}
