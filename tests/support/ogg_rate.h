// An Ogg Vorbis file with another sample rate written into its header, for
// rates that no encoder makes. Decoding does not depend on the rate, so the
// samples stay as they were.
#pragma once
#include <cstdint>
#include <string>

namespace testing_support {

// The rate stands in the identification header, the first packet on the
// first page; the page's checksum is made anew.
inline std::string withVorbisRate(std::string ogg, uint32_t rate) {
    if (ogg.size() < 27 || ogg.compare(0, 4, "OggS") != 0) return ogg;
    const size_t segments = uint8_t(ogg[26]);
    size_t pageEnd = 27 + segments;
    for (size_t i = 0; i < segments && 27 + i < ogg.size(); ++i) pageEnd += uint8_t(ogg[27 + i]);
    const size_t packet = 27 + segments;  // "\x01vorbis", version (4), channels (1), rate (4)
    const size_t at = packet + 12;
    if (pageEnd > ogg.size() || at + 4 > pageEnd || ogg.compare(packet, 7, "\x01vorbis") != 0) return ogg;
    for (int i = 0; i < 4; ++i) ogg[at + size_t(i)] = char(rate >> (8 * i));
    // Ogg's CRC-32: polynomial 04C11DB7, most significant bit first, over the
    // page with its checksum field zero.
    for (size_t i = 22; i < 26; ++i) ogg[i] = 0;
    uint32_t crc = 0;
    for (size_t i = 0; i < pageEnd; ++i) {
        crc ^= uint32_t(uint8_t(ogg[i])) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) ogg[22 + size_t(i)] = char(crc >> (8 * i));
    return ogg;
}

}  // namespace testing_support
