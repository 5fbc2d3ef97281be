// Byte reading with look-ahead, and the MP3 and Ogg Vorbis decoders.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/internal.h"

namespace sa {

class HttpSource;

// Reads a source, serving bytes looked at in advance first.
class Reader {
public:
    explicit Reader(HttpSource& source) : source_(source) {}
    // Looks at up to n first bytes without using them up (fewer at the end).
    const std::string& peek(size_t n);
    size_t read(uint8_t* buf, size_t n);
    // Whole rest of the body, at most limit bytes; false when longer.
    bool readAll(std::string& out, size_t limit);
    HttpSource& source() { return source_; }

private:
    HttpSource& source_;
    std::string ahead_;
    size_t used_ = 0;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // Reads until the stream's format is known.
    virtual bool open(Failure& why) = 0;
    // Appends decoded interleaved samples, all of them in the format that
    // rate() and channels() give after the call; false at the end or on an
    // error (then why is set).
    virtual bool decode(std::vector<float>& out, Failure& why) = 0;
    // The format of the samples the last call appended; it may change from
    // one call to the next (a radio between programmes, chained streams).
    int rate() const { return rate_; }
    int channels() const { return channels_; }

protected:
    int rate_ = 0;
    int channels_ = 0;
};

std::unique_ptr<Decoder> makeMp3Decoder(Reader& in);
std::unique_ptr<Decoder> makeVorbisDecoder(Reader& in);

bool isOggStart(const std::string& firstBytes);
// An ID3 tag or an MPEG audio frame header.
bool isMpegStart(const std::string& firstBytes);

}  // namespace sa
