// One network stream: its download, its decoder thread, its buffer of
// output samples and its syncs.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/decoders.h"
#include "platform/audio/http_source.h"
#include "platform/audio/internal.h"
#include "platform/audio/ring.h"
#include "platform/audio/streamaudio.h"

namespace sa {

struct ChannelSettings {
    uint32_t flags = 0;
    int outRate = 44100;
    int outChannels = 2;
    int prebufPercent = 0;
    bool playlists = false;
    Limits limits;
};

// Why converting samples failed, from SDL's error text: out of memory, or
// samples that cannot be played.
Failure conversionFailure(const std::string& doing, const std::string& sdlError);

class Channel final : public MetaListener {
public:
    Channel(SaHandle handle, const ChannelSettings& settings);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Connects and recognises the format, following a playlist when allowed;
    // then starts the decoder thread.
    bool open(const std::string& url, Failure& why);
    // Makes a running open() or the decoder thread give up soon.
    void abort();
    void addSync(SaSync id, SaSyncProc proc, void* user);
    void play() { playing_ = true; }
    std::string title() const;
    bool autoFree() const { return (settings_.flags & BASS_STREAM_AUTOFREE) != 0; }
    // Played out to the end.
    bool ended() const { return ended_; }

    // Audio callback: adds this stream's next frames into out; never blocks.
    void mixInto(float* out, size_t frames);

private:
    struct Sync {
        SaSync id;
        SaSyncProc proc;
        void* user;
    };

    bool openOne(const std::string& url, bool playlists, Failure& why);
    bool openPlaylist(Reader& reader, HttpSource& source, Failure& why);
    bool choose(Reader& reader, HttpSource& source, bool playlists, std::unique_ptr<Decoder>& dec,
                Failure& why);
    bool track(HttpSource* source);
    void decodeLoop();
    bool push(const float* frames, size_t count);
    void onStreamTitle(const std::string& title) override;

    const SaHandle handle_;
    const ChannelSettings settings_;
    Clock::time_point deadline_;
    std::string url_;

    std::mutex openMutex_;          // guards current_ against abort()
    HttpSource* current_ = nullptr;  // the download open() works on
    std::unique_ptr<HttpSource> source_;
    std::unique_ptr<Reader> reader_;
    std::unique_ptr<Decoder> decoder_;
    std::thread thread_;

    Ring ring_;
    size_t prebufFrames_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> playing_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> decodeDone_{false};
    std::atomic<bool> ended_{false};

    mutable std::mutex syncMutex_;
    std::vector<Sync> syncs_;
    std::string title_;
};

}  // namespace sa
