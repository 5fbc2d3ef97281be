// The library's public face: start-up, the stream table, the output device
// and its mixing callback, error codes and the recorded calls for tests.
#include "platform/audio/streamaudio.h"

#include <SDL.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/channel.h"
#include "platform/audio/internal.h"
#include "platform/sound.h"
#include "platform/testing.h"

namespace {

using sa::Channel;
using sa::Failure;

thread_local int lastError = BASS_OK;

int fail(int code) {
    lastError = code;
    return 0;
}

// --- recorded calls (tests) ---

std::mutex recordMutex;
bool recording = false;
std::vector<std::string> recorded;

void record(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void record(const char* fmt, ...) {
    std::lock_guard<std::mutex> lock(recordMutex);
    if (!recording) return;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    recorded.emplace_back(text);
}

const char* ptr(const void* p) {
    return p ? "ptr" : "null";
}

// --- the library state ---

class Library;
Library& library();

class Library {
public:
    ~Library() {
        BASS_SetLogHandler(nullptr);
        free();
    }

    // At process end without BASS_Free: every thread is joined, and nothing
    // is logged any more (the game's log may be gone already).
    static void atExit() {
        BASS_SetLogHandler(nullptr);
        library().free();
    }

    SaBool init(int device, uint32_t freq);
    SaBool free();
    SaHandle create(const std::string& url, uint32_t flags);
    SaSync setSync(SaHandle handle, SaSyncProc proc, void* user);
    bool play(SaHandle handle);
    bool exists(SaHandle handle);
    std::string title(SaHandle handle);
    SaBool setConfig(uint32_t option, uint32_t value);
    void setTimeouts(int connectMs, int stallMs, int openMs);

private:
    bool openDevice(int device, uint32_t freq);
    static void SDLCALL fill(void* self, Uint8* stream, int len);
    static void feed(void* self, float* out, size_t frames);
    void mix(float* out, size_t frames);
    Channel* find(SaHandle handle);
    void reap();

    std::mutex mutex_;  // every API call
    bool started_ = false;
    unsigned generation_ = 0;
    bool sharesEffects_ = false;  // mixed into the sound effects' output
    SDL_AudioDeviceID device_ = 0;  // else this device of its own
    int outRate_ = 44100;
    int outChannels_ = 2;
    int prebuf_ = 75;
    bool playlists_ = false;
    sa::Limits limits_;
    SaHandle nextHandle_ = 1;
    SaSync nextSync_ = 1;
    std::map<SaHandle, std::unique_ptr<Channel>> channels_;
    std::set<Channel*> opening_;

    std::mutex playMutex_;  // the callback only tries it
    std::vector<Channel*> playing_;
};

Library& library() {
    static Library lib;
    return lib;
}

SaBool Library::init(int device, uint32_t freq) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return fail(BASS_ERROR_ALREADY);
    if (device < -1 || device == 0 || freq == 0 || freq > 384000) return fail(BASS_ERROR_ILLPARAM);
    static std::once_flag curlOnce;
    std::call_once(curlOnce, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Registered after the TLS library's own exit handler, so it runs
        // before it: no download may still use TLS when that cleans up.
        std::atexit(&Library::atExit);
    });
    // The default output is the one the sound effects play through, when
    // they have one: many drivers offer no second device beside it.
    plat::MixerFormat mixer;
    if (device == -1 && plat::attachMixerFeed(&Library::feed, this, mixer)) {
        sharesEffects_ = true;
        outRate_ = mixer.rate;
        outChannels_ = mixer.channels;
    } else if (!openDevice(device, freq)) {
        return fail(BASS_ERROR_DEVICE);
    }
    started_ = true;
    lastError = BASS_OK;
    return 1;
}

// An output of the stream's own, where no effect output is open.
bool Library::openDevice(int device, uint32_t freq) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        sa::log(sa::describe({BASS_ERROR_DEVICE, std::string("no audio: ") + SDL_GetError()}));
        return false;
    }
    const char* name = nullptr;
    if (device > 0) {
        name = SDL_GetAudioDeviceName(device - 1, 0);
        if (!name) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
    }
    // Float stereo at the asked rate whatever the hardware does; SDL converts.
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(freq);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &Library::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (device_ == 0) {
        sa::log(sa::describe({BASS_ERROR_DEVICE, std::string("no output device: ") + SDL_GetError()}));
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    outRate_ = static_cast<int>(freq);
    outChannels_ = 2;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

SaBool Library::free() {
    std::map<SaHandle, std::unique_ptr<Channel>> doomed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) return fail(BASS_ERROR_NOT_INIT);
        started_ = false;
        ++generation_;
        for (Channel* c : opening_) c->abort();
        doomed.swap(channels_);
        // Once the output lets go, no audio callback reaches the streams.
        if (sharesEffects_) {
            plat::detachMixerFeed();
            sharesEffects_ = false;
        } else {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
            // Only our share: the sound effects keep their own.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        std::lock_guard<std::mutex> play(playMutex_);
        playing_.clear();
    }
    // All at once, then joined: each stops within a poll interval.
    for (auto& [h, c] : doomed) c->abort();
    doomed.clear();
    lastError = BASS_OK;
    return 1;
}

SaHandle Library::create(const std::string& url, uint32_t flags) {
    sa::ChannelSettings settings;
    SaHandle handle;
    unsigned generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reap();
        if (!started_) return fail(BASS_ERROR_NOT_INIT);
        settings = {flags, outRate_, outChannels_, prebuf_, playlists_, limits_};
        handle = nextHandle_++;
        if (nextHandle_ == 0) nextHandle_ = 1;
        generation = generation_;
    }
    auto channel = std::make_unique<Channel>(handle, settings);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opening_.insert(channel.get());
    }
    // Without the lock: opening may take seconds and BASS_Free must be able
    // to cut it short.
    Failure why;
    bool ok = channel->open(url, why);
    std::lock_guard<std::mutex> lock(mutex_);
    opening_.erase(channel.get());
    if (generation != generation_) return fail(BASS_ERROR_NOT_INIT);
    if (!ok) {
        sa::log("cannot open stream " + url + ": " + sa::describe(why));
        return fail(why.code);
    }
    channels_[handle] = std::move(channel);
    lastError = BASS_OK;
    return handle;
}

// Streams that have played out and free themselves.
void Library::reap() {
    for (auto it = channels_.begin(); it != channels_.end();) {
        if (it->second->autoFree() && it->second->ended()) {
            {
                std::lock_guard<std::mutex> play(playMutex_);
                playing_.erase(std::remove(playing_.begin(), playing_.end(), it->second.get()),
                               playing_.end());
            }
            it = channels_.erase(it);
        } else {
            ++it;
        }
    }
}

Channel* Library::find(SaHandle handle) {
    reap();
    auto it = channels_.find(handle);
    if (it == channels_.end()) {
        lastError = started_ ? BASS_ERROR_HANDLE : BASS_ERROR_NOT_INIT;
        return nullptr;
    }
    return it->second.get();
}

bool Library::exists(SaHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    return find(handle) != nullptr;
}

SaSync Library::setSync(SaHandle handle, SaSyncProc proc, void* user) {
    std::lock_guard<std::mutex> lock(mutex_);
    Channel* c = find(handle);
    if (!c) return 0;
    if (!proc) return fail(BASS_ERROR_ILLPARAM);
    SaSync id = nextSync_++;
    c->addSync(id, proc, user);
    lastError = BASS_OK;
    return id;
}

bool Library::play(SaHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    Channel* c = find(handle);
    if (!c) return false;
    {
        std::lock_guard<std::mutex> play(playMutex_);
        if (std::find(playing_.begin(), playing_.end(), c) == playing_.end()) playing_.push_back(c);
    }
    c->play();
    lastError = BASS_OK;
    return true;
}

std::string Library::title(SaHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    Channel* c = find(handle);
    return c ? c->title() : "";
}

SaBool Library::setConfig(uint32_t option, uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (option == BASS_CONFIG_NET_PLAYLIST && value <= 1) {
        playlists_ = value == 1;
    } else if (option == BASS_CONFIG_NET_PREBUF && value <= 100) {
        prebuf_ = static_cast<int>(value);
    } else {
        return fail(BASS_ERROR_ILLPARAM);
    }
    lastError = BASS_OK;
    return 1;
}

void Library::setTimeouts(int connectMs, int stallMs, int openMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connectMs > 0) limits_.connectMs = connectMs;
    if (stallMs > 0) limits_.stallMs = stallMs;
    if (openMs > 0) limits_.openMs = openMs;
}

// The stream's own device: float stereo, clipped here.
void SDLCALL Library::fill(void* self, Uint8* stream, int len) {
    std::memset(stream, 0, static_cast<size_t>(len));
    float* out = reinterpret_cast<float*>(stream);
    size_t frames = static_cast<size_t>(len) / (2 * sizeof(float));
    static_cast<Library*>(self)->mix(out, frames);
    for (size_t i = 0; i < frames * 2; ++i) out[i] = std::max(-1.0f, std::min(1.0f, out[i]));
}

// The sound effects' output, which clips after adding the effects.
void Library::feed(void* self, float* out, size_t frames) {
    static_cast<Library*>(self)->mix(out, frames);
}

// On an audio thread: adds the playing streams' next frames, or nothing
// when BASS_Free holds the list; never waits for a lock.
void Library::mix(float* out, size_t frames) {
    std::unique_lock<std::mutex> lock(playMutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    for (Channel* c : playing_) c->mixInto(out, frames);
}

}  // namespace

SaBool BASS_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* clsid) {
    record("BASS_Init(%d,%u,%u,%s,%s)", device, freq, flags, ptr(window), ptr(clsid));
    return library().init(device, freq);
}

int BASS_ErrorGetCode() {
    record("BASS_ErrorGetCode()");
    return lastError;
}

SaBool BASS_SetConfig(uint32_t option, uint32_t value) {
    record("BASS_SetConfig(%u,%u)", option, value);
    return library().setConfig(option, value);
}

SaHandle BASS_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags,
                              SaDownloadProc proc, void* user) {
    record("BASS_StreamCreateURL(\"%s\",%u,0x%x,%s,%s)", url ? url : "(null)", offset, flags,
           ptr(reinterpret_cast<const void*>(proc)), ptr(user));
    // A live stream cannot be started part-way in.
    if (!url || offset != 0) return fail(BASS_ERROR_ILLPARAM);
    if (sa::Failure tooLong; sa::urlTooLong(url, tooLong)) {
        sa::log(sa::describe(tooLong));
        return fail(tooLong.code);
    }
    return library().create(url, flags);
}

SaSync BASS_ChannelSetSync(SaHandle handle, uint32_t type, uint64_t param, SaSyncProc proc,
                           void* user) {
    record("BASS_ChannelSetSync(%u,%u,%llu,%s,%s)", handle, type,
           static_cast<unsigned long long>(param), ptr(reinterpret_cast<const void*>(proc)), ptr(user));
    if (type != BASS_SYNC_META) {
        if (!library().exists(handle)) return 0;
        return fail(BASS_ERROR_ILLPARAM);
    }
    return library().setSync(handle, proc, user);
}

uint64_t BASS_ChannelGetLength(SaHandle handle, uint32_t mode) {
    record("BASS_ChannelGetLength(%u,%u)", handle, mode);
    if (!library().exists(handle)) return UINT64_MAX;
    fail(mode == BASS_POS_BYTE ? BASS_ERROR_NOTAVAIL : BASS_ERROR_ILLPARAM);
    return UINT64_MAX;
}

SaBool BASS_ChannelPlay(SaHandle handle, SaBool restart) {
    record("BASS_ChannelPlay(%u,%d)", handle, restart);
    return library().play(handle) ? 1 : 0;
}

SaBool BASS_Free() {
    record("BASS_Free()");
    return library().free();
}

std::string streamaudio_stream_title(SaHandle handle) {
    return library().title(handle);
}

void streamaudio_set_timeouts(int connectMs, int stallMs, int openMs) {
    library().setTimeouts(connectMs, stallMs, openMs);
}

void streamaudio_record_calls(bool on) {
    std::lock_guard<std::mutex> lock(recordMutex);
    recording = on;
    recorded.clear();
}

std::vector<std::string> streamaudio_test_calls() {
    std::lock_guard<std::mutex> lock(recordMutex);
    return recorded;
}
