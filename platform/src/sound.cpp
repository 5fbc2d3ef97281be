#include "platform/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <iterator>

#include "conversion.h"
#include "internal.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/testing.h"

namespace plat {

class Sound {
public:
    std::string path;
    int channels = 0;  // as decoded from the file
    int rate = 0;
    size_t frames = 0;
    UninitVector<uint8_t> mixed;  // the only copy of the samples: the mixer's format
    Mix_Chunk* chunk = nullptr;   // plays `mixed` without owning it

    ~Sound() {
        if (chunk) Mix_FreeChunk(chunk);
    }
};

namespace {
bool g_headless = false;
bool g_mixerOpen = false;
int g_fakeChannel = 0;
std::vector<std::string> g_events;
constexpr int kChannels = 16;

// Neither a file's size nor its header can make a sound take more than
// this in the mixer's format (about 25 minutes of 44.1 kHz stereo).
constexpr size_t kMaxSoundBytes = size_t(256) << 20;
// Silence given after a sound to push the resampler's last frames out.
constexpr size_t kMaxPaddingFrames = 16384;

struct WavFree {
    void operator()(Uint8* buf) const { SDL_FreeWAV(buf); }
};

// Takes the decoded samples piece by piece. With the mixer open they are
// converted to its format as they come, so the sound keeps one copy of its
// samples and no conversion needs a buffer of the whole sound; without it
// only the frames are counted.
class SampleSink {
public:
    SampleSink(Sound& s, SDL_AudioFormat format, int channels, int rate) : s_(s), format_(format) {
        s.channels = channels;
        s.rate = rate;
        frameBytes_ = size_t(SDL_AUDIO_BITSIZE(format) / 8) * size_t(channels);
        int mixChannels;
        Uint16 mixFormat;
        if (!g_mixerOpen || !Mix_QuerySpec(&mixRate_, &mixFormat, &mixChannels)) return;
        stream_.reset(SDL_NewAudioStream(format, Uint8(channels), rate, mixFormat, Uint8(mixChannels), mixRate_));
        mixFrameBytes_ = size_t(SDL_AUDIO_BITSIZE(mixFormat) / 8) * size_t(mixChannels);
        pieceFrames_ = conversionPieceFrames(rate, mixRate_);
        failed_ = !stream_;
    }

    // The bytes of one piece: reading whole pieces from a file converts it
    // exactly as the same samples handed over at once.
    size_t pieceBytes() const { return pieceFrames_ * frameBytes_; }

    // Reserves the room for a sound of this many frames, known from the
    // decoded data; false when it would be too long.
    bool expect(size_t frames) {
        if (!stream_) return !failed_;
        want_ = mixedBytes(frames);
        if (want_ > kMaxSoundBytes) return false;
        s_.mixed.reserve(want_);
        return true;
    }

    bool put(const void* data, size_t bytes) {
        s_.frames += bytes / frameBytes_;
        if (!stream_ || failed_) return !failed_;
        const size_t piece = pieceBytes();
        for (size_t done = 0; done < bytes && !failed_; done += piece)
            failed_ = !convert(static_cast<const uint8_t*>(data) + done, std::min(piece, bytes - done));
        return !failed_;
    }

    // Makes the mixer's chunk; false when nothing was decoded or the
    // conversion failed.
    bool finish() {
        if (failed_ || s_.frames == 0) return false;
        if (!stream_) return true;
        // The stream keeps the resampler's last frames back until more input
        // follows, so silence follows the sound, a piece at a time, until all
        // of it is out. It keeps the length of converting the sound in one piece.
        want_ = mixedBytes(s_.frames);
        const std::vector<uint8_t> silence(pieceBytes(), format_ == AUDIO_U8 ? 0x80 : 0);
        for (size_t padded = 0; padded < kMaxPaddingFrames && s_.mixed.size() < want_; padded += pieceFrames_)
            if (!convert(silence.data(), silence.size())) return false;
        if (s_.mixed.size() < want_ && (SDL_AudioStreamFlush(stream_.get()) != 0 || !drain())) return false;
        stream_.reset();
        s_.mixed.resize(std::min(s_.mixed.size(), want_));
        if (s_.mixed.empty()) return true;  // shorter than a frame at the mixer's rate: nothing to play
        s_.chunk = Mix_QuickLoad_RAW(s_.mixed.data(), Uint32(s_.mixed.size()));
        return s_.chunk != nullptr;
    }

private:
    size_t mixedBytes(size_t frames) const {
        return size_t(uint64_t(frames) * uint64_t(mixRate_) / uint64_t(s_.rate)) * mixFrameBytes_;
    }

    bool convert(const void* piece, size_t bytes) {
        return SDL_AudioStreamPut(stream_.get(), piece, int(bytes)) == 0 && drain();
    }

    // Takes what the stream has converted, no more than the sound's length
    // once that is known.
    bool drain() {
        size_t available = size_t(std::max(SDL_AudioStreamAvailable(stream_.get()), 0));
        const size_t old = s_.mixed.size();
        if (want_) available = std::min(available, want_ > old ? want_ - old : 0);
        if (available == 0) return true;
        if (old + available > kMaxSoundBytes) return false;
        s_.mixed.resize(old + available);
        return SDL_AudioStreamGet(stream_.get(), s_.mixed.data() + old, int(available)) == int(available);
    }

    Sound& s_;
    SDL_AudioFormat format_;
    AudioStreamPtr stream_;
    size_t frameBytes_ = 1, mixFrameBytes_ = 1;
    size_t pieceFrames_ = kPieceFrames;
    int mixRate_ = 0;
    size_t want_ = 0;  // the sound's length in the mixer's format, 0 until known
    bool failed_ = false;
};

// Ogg Vorbis decoded from memory through read callbacks.
struct MemReader {
    const UninitVector<uint8_t>* data;
    size_t pos = 0;
};
size_t memRead(void* dst, size_t size, size_t n, void* src) {
    auto* m = static_cast<MemReader*>(src);
    size_t want = size * n, left = m->data->size() - m->pos;
    if (want > left) want = left;
    std::memcpy(dst, m->data->data() + m->pos, want);
    m->pos += want;
    return size ? want / size : 0;
}

struct OggFile {
    OggVorbis_File vf;
    bool open = false;
    ~OggFile() {
        if (open) ov_clear(&vf);
    }
};

bool decodeOgg(const UninitVector<uint8_t>& bytes, Sound& s) {
    MemReader reader{&bytes};
    ov_callbacks cb{memRead, nullptr, nullptr, nullptr};
    OggFile ogg;
    ogg.open = ov_open_callbacks(&reader, &ogg.vf, nullptr, 0, cb) == 0;
    if (!ogg.open) return false;
    vorbis_info* info = ov_info(&ogg.vf, -1);
    if (!info || info->channels < 1 || info->channels > 8 || !isSampleRateInUse(info->rate)) return false;
    SampleSink sink(s, AUDIO_S16SYS, info->channels, int(info->rate));
    char buf[8192];
    int section = 0;
    for (;;) {
        long n = ov_read(&ogg.vf, buf, sizeof buf, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
        if (n == 0) break;
        if (n == OV_HOLE) continue;
        if (n < 0 || !sink.put(buf, size_t(n))) return false;
    }
    return sink.finish();
}

unsigned le16(const uint8_t* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Walks the chunks of a RIFF file of `size` bytes, as SDL does and no
// further: `header(at, into)` reads the 8 bytes of the chunk header at `at`,
// and `visit(at, header, length)` gets each with its length cut to what the
// file holds, until it returns false.
template <class Header, class Visit>
void walkChunks(uint64_t size, Header header, Visit visit) {
    uint64_t pos = 12;
    for (int chunks = 0; chunks < 10000 && pos + 8 <= size; ++chunks) {
        uint8_t h[8];
        if (!header(pos, h)) return;
        const uint64_t length = std::min<uint64_t>(le32(h + 4), size - pos - 8);
        if (!visit(pos, h, length)) return;
        pos += 8 + length + (length & 1);  // chunks are padded to even lengths
    }
}

// SDL reads a chunk of a WAV file into memory by the length its header
// gives. A length that runs past the end of the file is cut to what the
// file holds, which is all that SDL reads of it anyway; so no header makes
// it allocate more than the file's size.
void cutChunksToFile(UninitVector<uint8_t>& bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return;
    auto header = [&](uint64_t at, uint8_t* h) {
        std::memcpy(h, bytes.data() + at, 8);
        return true;
    };
    walkChunks(bytes.size(), header, [&](uint64_t at, const uint8_t* h, uint64_t length) {
        if (le32(h + 4) == length) return true;
        for (int i = 0; i < 4; ++i) bytes[at + 4 + size_t(i)] = uint8_t(length >> (8 * i));
        return false;
    });
}

// SDL decodes every encoding of WAV, into a second copy of the samples.
bool decodeWav(UninitVector<uint8_t>& bytes, Sound& s) {
    cutChunksToFile(bytes);
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) return false;
    SDL_AudioSpec spec;
    Uint8* raw = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &raw, &len)) return false;
    std::unique_ptr<Uint8, WavFree> data(raw);
    UninitVector<uint8_t>().swap(bytes);  // SDL has its own copy now
    if (spec.channels < 1 || !isSampleRateInUse(spec.freq)) return false;
    SampleSink sink(s, spec.format, spec.channels, spec.freq);
    const size_t frameBytes = size_t(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    return sink.expect(len / frameBytes) && sink.put(data.get(), len / frameBytes * frameBytes) && sink.finish();
}

bool readAt(std::FILE* f, uint64_t at, void* into, size_t bytes) {
    return ::fseeko(f, off_t(at), SEEK_SET) == 0 && std::fread(into, 1, bytes, f) == bytes;
}

// Where a WAV file's first format chunk and the first sample chunk after it lie.
struct WavChunks {
    uint64_t formatAt = 0, formatBytes = 0, samplesAt = 0, sampleBytes = 0;
};

bool findChunks(std::FILE* f, uint64_t size, WavChunks& c) {
    uint8_t riff[12];
    if (!readAt(f, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    auto header = [&](uint64_t at, uint8_t* h) { return readAt(f, at, h, 8); };
    walkChunks(size, header, [&](uint64_t at, const uint8_t* h, uint64_t length) {
        if (std::memcmp(h, "fmt ", 4) == 0 && c.formatAt == 0) {
            c.formatAt = at + 8;
            c.formatBytes = length;
        }
        if (std::memcmp(h, "data", 4) != 0) return true;
        c.samplesAt = at + 8;
        c.sampleBytes = length;
        return false;
    });
    return c.formatAt != 0 && c.samplesAt > c.formatAt;
}

// The samples of a WAV file that SDL would hand over as they stand in it:
// plain PCM of 8, 16 or 32 bits or 32-bit float, in whole frames.
struct PlainWav {
    SDL_AudioFormat format = 0;
    int channels = 0;
    long rate = 0;
};

// Decided from the format chunk. Every other kind (24 bits, compressed,
// extensible, a block size other than the frame's) is SDL's to decode.
bool isPlainWav(std::FILE* f, const WavChunks& c, PlainWav& w) {
    uint8_t fmt[16];
    if (c.formatBytes < sizeof fmt || !readAt(f, c.formatAt, fmt, sizeof fmt)) return false;
    const unsigned tag = le16(fmt), channels = le16(fmt + 2), blockAlign = le16(fmt + 12), bits = le16(fmt + 14);
    if (channels < 1 || channels > 255 || blockAlign != channels * bits / 8) return false;
    if (tag == 1 && bits == 8) w.format = AUDIO_U8;
    else if (tag == 1 && bits == 16) w.format = AUDIO_S16LSB;
    else if (tag == 1 && bits == 32) w.format = AUDIO_S32LSB;
    else if (tag == 3 && bits == 32) w.format = AUDIO_F32LSB;
    else return false;
    w.channels = int(channels);
    w.rate = long(le32(fmt + 4));
    return true;
}

// Plain samples go from the file to the converter a piece at a time, so
// they are never all in memory beside the converted sound.
bool readPlainWav(std::FILE* f, const WavChunks& c, const PlainWav& w, Sound& s) {
    if (!isSampleRateInUse(w.rate)) return false;
    SampleSink sink(s, w.format, w.channels, int(w.rate));
    const size_t frameBytes = size_t(SDL_AUDIO_BITSIZE(w.format) / 8) * size_t(w.channels);
    const uint64_t frames = c.sampleBytes / frameBytes;
    if (!sink.expect(size_t(frames)) || ::fseeko(f, off_t(c.samplesAt), SEEK_SET) != 0) return false;
    std::vector<uint8_t> piece(sink.pieceBytes());
    for (uint64_t left = frames * frameBytes; left > 0;) {
        const size_t n = size_t(std::min<uint64_t>(piece.size(), left));
        if (std::fread(piece.data(), 1, n, f) != n || !sink.put(piece.data(), n)) return false;
        left -= n;
    }
    return sink.finish();
}
}  // namespace

void internal::initSound(bool headless) {
    g_headless = headless;
    g_events.clear();
    if (headless) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        debugLog(std::string("no sound output: ") + SDL_GetError());
        return;
    }
    Mix_AllocateChannels(kChannels);
    g_mixerOpen = true;
}

void internal::shutdownSound() {
    if (g_mixerOpen) {
        Mix_HaltChannel(-1);
        detachMixerFeed();
        Mix_CloseAudio();
        g_mixerOpen = false;
    }
}

namespace {
// The feed goes in as the mixer's music: SDL_mixer calls it first, on a
// silent buffer, and then adds the playing effects on top.
struct FeedSlot {
    MixerFeed feed = nullptr;
    void* user = nullptr;
    size_t channels = 0;
};
FeedSlot g_feed;  // changed only while the hook is off
// Plain data, so the hook and a late detach stay valid during exit.
float g_feedScratch[4096];

void SDLCALL mixFeed(void* slot, Uint8* stream, int len) {
    const FeedSlot& f = *static_cast<const FeedSlot*>(slot);
    auto* out = reinterpret_cast<int16_t*>(stream);
    size_t samples = size_t(len) / sizeof(int16_t);
    const size_t chunk = std::size(g_feedScratch) / f.channels * f.channels;
    while (samples > 0) {
        size_t n = std::min(samples, chunk);
        std::fill_n(g_feedScratch, n, 0.0f);
        f.feed(f.user, g_feedScratch, n / f.channels);
        for (size_t i = 0; i < n; ++i)
            out[i] = int16_t(std::clamp(g_feedScratch[i] * 32767.0f + out[i], -32768.0f, 32767.0f));
        out += n;
        samples -= n;
    }
}
}  // namespace

bool attachMixerFeed(MixerFeed feed, void* user, MixerFormat& format) {
    int freq = 0, chans = 0;
    Uint16 fmt = 0;
    if (!feed || !g_mixerOpen || g_feed.feed || !Mix_QuerySpec(&freq, &fmt, &chans)) return false;
    // The mixer is opened for 16-bit samples and may not change that.
    if (fmt != AUDIO_S16SYS || chans < 1) return false;
    g_feed = {feed, user, size_t(chans)};
    Mix_HookMusic(mixFeed, &g_feed);
    format = {freq, chans};
    return true;
}

void detachMixerFeed() {
    if (!g_feed.feed) return;
    // Takes the audio lock, so a running call of the hook has ended.
    if (g_mixerOpen) Mix_HookMusic(nullptr, nullptr);
    g_feed = {};
}

SoundPtr loadSound(const std::string& path) {
    uint64_t size = 0;
    std::string why;
    FilePtr f(openForReading(path, &why, &size));
    // No sound file larger than a sound may become is read at all.
    if (!f || size < 12 || size > kMaxSoundBytes) return nullptr;
    auto s = std::make_shared<Sound>();
    s->path = path;
    WavChunks chunks;
    PlainWav plain;
    if (findChunks(f.get(), size, chunks) && isPlainWav(f.get(), chunks, plain))
        return readPlainWav(f.get(), chunks, plain, *s) ? s : nullptr;
    // Ogg Vorbis and every other WAV are read whole. The size may have
    // changed since it was asked: what is read counts.
    UninitVector<uint8_t> bytes(static_cast<size_t>(size));
    if (::fseeko(f.get(), 0, SEEK_SET) != 0) return nullptr;
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
    f.reset();
    if (bytes.size() < 12) return nullptr;
    const bool ok = std::memcmp(bytes.data(), "OggS", 4) == 0 ? decodeOgg(bytes, *s) : decodeWav(bytes, *s);
    return ok ? s : nullptr;
}

int playSound(const SoundPtr& sound) {
    if (!sound) return -1;
    int channel = -1;
    if (g_mixerOpen && sound->chunk) {
        channel = Mix_PlayChannel(-1, sound->chunk, 0);  // -1 when every channel is busy
    } else if (g_headless) {
        channel = g_fakeChannel;
        g_fakeChannel = (g_fakeChannel + 1) % kChannels;
    }
    if (g_headless && g_events.size() < 100000)
        g_events.push_back("play " + sound->path + " " + std::to_string(channel));
    return channel;
}

void stopChannel(int channel) {
    if (channel < 0) return;
    if (g_mixerOpen) Mix_HaltChannel(channel);
    if (g_headless && g_events.size() < 100000) g_events.push_back("stop " + std::to_string(channel));
}

namespace test {
const std::string& soundPath(const SoundPtr& sound) {
    static const std::string none;
    return sound ? sound->path : none;
}
int soundChannels(const SoundPtr& sound) { return sound ? sound->channels : 0; }
int soundRate(const SoundPtr& sound) { return sound ? sound->rate : 0; }
size_t soundFrames(const SoundPtr& sound) { return sound ? sound->frames : 0; }
std::vector<int16_t> mixedSamples(const SoundPtr& sound) {
    if (!sound || sound->mixed.empty()) return {};
    std::vector<int16_t> samples(sound->mixed.size() / 2);
    std::memcpy(samples.data(), sound->mixed.data(), samples.size() * 2);
    return samples;
}
const std::vector<std::string>& soundEvents() { return g_events; }
void clearSoundEvents() { g_events.clear(); }
}  // namespace test

}  // namespace plat
