#include "platform/audio/decoders.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "platform/audio/http_source.h"
#include "platform/audio/streamaudio.h"
#include "platform/src/conversion.h"

namespace sa {

const std::string& Reader::peek(size_t n) {
    while (ahead_.size() - used_ < n) {
        uint8_t buf[4096];
        size_t got = source_.read(buf, std::min(sizeof buf, n - (ahead_.size() - used_)));
        if (got == 0) break;
        ahead_.append(reinterpret_cast<const char*>(buf), got);
    }
    if (used_ > 0) {
        ahead_.erase(0, used_);
        used_ = 0;
    }
    return ahead_;
}

size_t Reader::read(uint8_t* buf, size_t n) {
    if (used_ < ahead_.size()) {
        size_t got = std::min(n, ahead_.size() - used_);
        std::memcpy(buf, ahead_.data() + used_, got);
        used_ += got;
        return got;
    }
    return source_.read(buf, n);
}

bool Reader::readAll(std::string& out, size_t limit) {
    uint8_t buf[4096];
    while (size_t got = read(buf, sizeof buf)) {
        out.append(reinterpret_cast<const char*>(buf), got);
        if (out.size() > limit) return false;
    }
    return true;
}

bool isOggStart(const std::string& b) {
    return b.compare(0, 4, "OggS") == 0;
}

bool isMpegStart(const std::string& b) {
    if (b.compare(0, 3, "ID3") == 0) return true;
    return b.size() >= 2 && static_cast<uint8_t>(b[0]) == 0xFF &&
           (static_cast<uint8_t>(b[1]) & 0xE0) == 0xE0;
}

namespace {

// Fails (instead of decoding silence for ever) when no MPEG frame turns up
// in this many bytes.
constexpr size_t kMp3SearchLimit = 64 * 1024;

// The bytes an ID3v2 tag at the start of h takes, 0 when h does not start
// with one: "ID3", version and revision (never 0xFF), flags, the size of
// what follows the header in four bytes of seven bits; a footer (flag 0x10)
// adds 10 bytes.
uint64_t id3TagBytes(const std::string& h) {
    if (h.size() < 10 || h.compare(0, 3, "ID3") != 0) return 0;
    auto at = [&](size_t i) { return static_cast<uint8_t>(h[i]); };
    if (at(3) == 0xFF || at(4) == 0xFF || ((at(6) | at(7) | at(8) | at(9)) & 0x80) != 0) return 0;
    const uint64_t size = uint64_t(at(6)) << 21 | uint64_t(at(7)) << 14 | uint64_t(at(8)) << 7 | at(9);
    return 10 + size + ((at(5) & 0x10) ? 10 : 0);
}

// Where the source itself broke, that is the better reason.
Failure endReason(Reader& in, const Failure& otherwise) {
    Failure f = in.source().failure();
    return f.failed() ? f : otherwise;
}

class Mp3Decoder : public Decoder {
public:
    explicit Mp3Decoder(Reader& in) : in_(in) {}
    ~Mp3Decoder() override {
        if (mh_) mpg123_delete(mh_);
    }

    bool open(Failure& why) override {
        int err = MPG123_OK;
        mh_ = mpg123_new(nullptr, &err);
        if (!mh_) {
            why = {BASS_ERROR_MEMORY, "cannot start the MP3 decoder"};
            return false;
        }
        mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        mpg123_format_none(mh_);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) {
            mpg123_format(mh_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        }
        if (mpg123_open_feed(mh_) != MPG123_OK) {
            why = {BASS_ERROR_FORMAT, "cannot start the MP3 decoder"};
            return false;
        }
        if (!skipTags(why)) return false;
        // The search for the first frame counts only what follows the tags.
        size_t fed = 0;
        while (fed <= kMp3SearchLimit) {
            size_t done = 0;
            int rc = mpg123_read(mh_, nullptr, 0, &done);
            if (rc == MPG123_NEW_FORMAT) {
                takeFormat();
                return true;
            }
            if (rc != MPG123_NEED_MORE && rc != MPG123_OK) break;
            size_t got = feed();
            if (got == 0) {
                why = endReason(in_, {BASS_ERROR_FORMAT, "no MP3 frames in the stream"});
                return false;
            }
            fed += got;
        }
        why = endReason(in_, {BASS_ERROR_FORMAT, "neither MP3 nor Ogg Vorbis"});
        return false;
    }

    bool decode(std::vector<float>& out, Failure& why) override {
        if (formatAhead_) {
            takeFormat();
            formatAhead_ = false;
        }
        // At most one conversion piece a call.
        float buf[plat::kPieceFrames];
        for (;;) {
            size_t done = 0;
            int rc = mpg123_read(mh_, reinterpret_cast<unsigned char*>(buf), sizeof buf, &done);
            if (done > 0) out.insert(out.end(), buf, buf + done / sizeof(float));
            if (rc == MPG123_NEW_FORMAT) {
                // The samples of this call are still in the old format: the
                // new one is taken at the start of the next call.
                if (done > 0) {
                    formatAhead_ = true;
                    return true;
                }
                takeFormat();
                continue;
            }
            if (rc == MPG123_NEED_MORE) {
                if (done > 0) return true;
                if (feed() == 0) {
                    why = in_.source().failure();
                    return false;
                }
                continue;
            }
            if (rc == MPG123_DONE) return false;
            if (rc != MPG123_OK) {
                why = {BASS_ERROR_FORMAT, std::string("MP3 decoding: ") + mpg123_strerror(mh_)};
                return false;
            }
            if (done > 0) return true;
        }
    }

private:
    // Passes over the ID3v2 tags at the start (a cover picture can make one
    // larger than the frame search goes) by the size each declares, a piece
    // at a time without keeping them. The reads end with the open's deadline.
    bool skipTags(Failure& why) {
        while (uint64_t left = id3TagBytes(in_.peek(10))) {
            uint8_t buf[8192];
            while (left > 0) {
                size_t got = in_.read(buf, static_cast<size_t>(std::min<uint64_t>(sizeof buf, left)));
                if (got == 0) {
                    why = endReason(in_, {BASS_ERROR_FORMAT, "the stream ends within its ID3 tag"});
                    return false;
                }
                left -= got;
            }
        }
        return true;
    }

    size_t feed() {
        uint8_t buf[8192];
        size_t got = in_.read(buf, sizeof buf);
        if (got > 0) mpg123_feed(mh_, buf, got);
        return got;
    }

    void takeFormat() {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(mh_, &rate, &channels, &encoding);
        rate_ = static_cast<int>(rate);
        channels_ = channels;
    }

    Reader& in_;
    mpg123_handle* mh_ = nullptr;
    bool formatAhead_ = false;  // a new format follows the samples handed out
};

class VorbisDecoder : public Decoder {
public:
    explicit VorbisDecoder(Reader& in) : in_(in) {}
    ~VorbisDecoder() override {
        if (opened_) ov_clear(&vf_);
    }

    bool open(Failure& why) override {
        // No seek or tell: the stream only runs forward.
        ov_callbacks callbacks = {&VorbisDecoder::readBytes, nullptr, nullptr, nullptr};
        if (ov_open_callbacks(this, &vf_, nullptr, 0, callbacks) != 0) {
            why = endReason(in_, {BASS_ERROR_FORMAT, "not an Ogg Vorbis stream"});
            return false;
        }
        opened_ = true;
        takeFormat();
        return true;
    }

    bool decode(std::vector<float>& out, Failure& why) override {
        for (int holes = 0; holes < 64; ++holes) {
            float** pcm = nullptr;
            int section = 0;
            long frames = ov_read_float(&vf_, &pcm, static_cast<int>(plat::kPieceFrames), &section);
            if (frames == OV_HOLE) continue;  // a gap in the data; go on after it
            if (frames < 0) {
                why = {BASS_ERROR_FORMAT, "Ogg Vorbis decoding failed (" + std::to_string(frames) + ")"};
                return false;
            }
            if (frames == 0) {
                why = in_.source().failure();
                return false;
            }
            takeFormat();
            for (long i = 0; i < frames; ++i) {
                for (int c = 0; c < channels_; ++c) out.push_back(pcm[c][i]);
            }
            return true;
        }
        why = {BASS_ERROR_FORMAT, "Ogg Vorbis stream full of gaps"};
        return false;
    }

private:
    static size_t readBytes(void* ptr, size_t size, size_t count, void* self) {
        auto* dec = static_cast<VorbisDecoder*>(self);
        if (size == 0) return 0;
        return dec->in_.read(static_cast<uint8_t*>(ptr), size * count) / size;
    }

    void takeFormat() {
        if (vorbis_info* info = ov_info(&vf_, -1)) {
            rate_ = static_cast<int>(info->rate);
            channels_ = info->channels;
        }
    }

    Reader& in_;
    OggVorbis_File vf_{};
    bool opened_ = false;
};

}  // namespace

std::unique_ptr<Decoder> makeMp3Decoder(Reader& in) {
    return std::make_unique<Mp3Decoder>(in);
}

std::unique_ptr<Decoder> makeVorbisDecoder(Reader& in) {
    return std::make_unique<VorbisDecoder>(in);
}

}  // namespace sa
