// The object map file: the objects of one map, exactly 4096 bytes, one
// unsigned byte per cell at offset y * 64 + x, no header. The game reads it
// into its map's object layer, the editor into its grid, and the editor
// writes it; both take every byte as it is, 24 to 255 too.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "world/objekt.h"

// The cells in file order.
using ObjectMapCells = std::array<uint8_t, kObjectMapBytes>;
inline uint8_t& objectMapCell(ObjectMapCells& cells, int x, int y) { return cells[size_t(y) * kMapCells + x]; }
inline uint8_t objectMapCell(const ObjectMapCells& cells, int x, int y) { return cells[size_t(y) * kMapCells + x]; }

struct ObjectMapRead {
    enum Result {
        Read,            // the cells are read
        CannotOpen,      // missing, or not to be opened for reading
        NotRegularFile,  // a folder, FIFO, device or socket
        Short,           // ends before the last cell
    };
    Result result = CannotOpen;
    uint64_t fileBytes = 0;  // the file's size, once it is open
};

// Reads the cells from the object map file at path, found as every open
// finds it. Only the first 4096 bytes are read, however long the file is;
// the rest is ignored. The cells are whole only when the result is Read.
ObjectMapRead readObjectMap(const std::string& path, ObjectMapCells& cells);

// Writes the cells as the object map file at path in one step
// (plat::replaceWholeFile, whose result it gives). A file whose mode bits
// forbid writing is left alone, even for a user whom the system would let
// replace it.
plat::Replaced writeObjectMap(const std::string& path, const ObjectMapCells& cells, std::string& reason);
