#include "platform/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "internal.h"
#include "platform/files.h"
#include "platform/system.h"

namespace plat {

class Sound {
public:
    std::string path;
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;  // interleaved, as decoded
    std::vector<uint8_t> mixed;    // converted to the mixer's format
    Mix_Chunk* chunk = nullptr;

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

// Ogg Vorbis decoded whole from memory through read callbacks.
struct MemReader {
    const std::vector<uint8_t>* data;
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

bool decodeOgg(const std::vector<uint8_t>& bytes, Sound& s) {
    MemReader reader{&bytes};
    ov_callbacks cb{memRead, nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    if (ov_open_callbacks(&reader, &vf, nullptr, 0, cb) != 0) return false;
    vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels < 1 || info->channels > 8) {
        ov_clear(&vf);
        return false;
    }
    s.channels = info->channels;
    s.rate = int(info->rate);
    char buf[8192];
    int section = 0;
    for (;;) {
        long n = ov_read(&vf, buf, sizeof buf, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
        if (n == 0) break;
        if (n < 0) {
            if (n == OV_HOLE) continue;
            ov_clear(&vf);
            return false;
        }
        size_t old = s.samples.size();
        s.samples.resize(old + size_t(n) / 2);
        std::memcpy(&s.samples[old], buf, size_t(n) / 2 * 2);
    }
    ov_clear(&vf);
    return !s.samples.empty();
}

bool decodeWav(const std::vector<uint8_t>& bytes, Sound& s) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) return false;
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) return false;
    SDL_AudioCVT cvt;
    bool ok = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, spec.channels,
                                spec.freq) >= 0;
    if (ok) {
        std::vector<uint8_t> work(size_t(len) * (cvt.len_mult > 0 ? cvt.len_mult : 1));
        std::memcpy(work.data(), buf, len);
        cvt.buf = work.data();
        cvt.len = int(len);
        ok = cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0;
        if (ok) {
            int outLen = cvt.needed ? cvt.len_cvt : int(len);
            s.samples.resize(size_t(outLen) / 2);
            std::memcpy(s.samples.data(), work.data(), s.samples.size() * 2);
            s.channels = spec.channels;
            s.rate = spec.freq;
        }
    }
    SDL_FreeWAV(buf);
    return ok && !s.samples.empty();
}

// Converts the decoded samples to the mixer's output format.
void makeChunk(Sound& s) {
    int freq, chans;
    Uint16 fmt;
    if (!Mix_QuerySpec(&freq, &fmt, &chans)) return;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, Uint8(s.channels), s.rate, fmt, Uint8(chans), freq) < 0) return;
    size_t len = s.samples.size() * 2;
    s.mixed.resize(len * size_t(cvt.len_mult > 0 ? cvt.len_mult : 1));
    std::memcpy(s.mixed.data(), s.samples.data(), len);
    cvt.buf = s.mixed.data();
    cvt.len = int(len);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return;
    s.mixed.resize(cvt.needed ? size_t(cvt.len_cvt) : len);
    s.chunk = Mix_QuickLoad_RAW(s.mixed.data(), Uint32(s.mixed.size()));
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
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes) || bytes.size() < 12) return nullptr;
    auto s = std::make_shared<Sound>();
    s->path = path;
    bool ok = std::memcmp(bytes.data(), "OggS", 4) == 0 ? decodeOgg(bytes, *s) : decodeWav(bytes, *s);
    if (!ok) return nullptr;
    if (g_mixerOpen) makeChunk(*s);
    return s;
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

const std::string& soundPath(const SoundPtr& sound) {
    static const std::string none;
    return sound ? sound->path : none;
}
int soundChannels(const SoundPtr& sound) { return sound ? sound->channels : 0; }
int soundRate(const SoundPtr& sound) { return sound ? sound->rate : 0; }
size_t soundFrames(const SoundPtr& sound) {
    return sound && sound->channels ? sound->samples.size() / size_t(sound->channels) : 0;
}

namespace test {
const std::vector<std::string>& soundEvents() { return g_events; }
void clearSoundEvents() { g_events.clear(); }
}  // namespace test

}  // namespace plat
