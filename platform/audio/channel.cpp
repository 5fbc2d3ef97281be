#include "platform/audio/channel.h"

#include <SDL.h>

#include "platform/audio/playlist.h"
#include "platform/sound.h"
#include "platform/src/conversion.h"

namespace sa {
namespace {

constexpr int kBufferSeconds = 2;
constexpr size_t kSniffBytes = 16;

std::atomic<bool> failConversions{false};

// SDL_AudioStreamPut, or its failure for want of memory when a test asks.
int putSamples(SDL_AudioStream* conv, const float* samples, size_t count) {
    if (failConversions) return SDL_OutOfMemory();
    return SDL_AudioStreamPut(conv, samples, static_cast<int>(count * sizeof(float)));
}

// A rate that no recording uses is refused before anything is converted:
// a header's 1 Hz would make each frame 44100 of the output's.
bool playableRate(int rate, Failure& why) {
    if (plat::isSampleRateInUse(rate)) return true;
    why = {BASS_ERROR_FORMAT, "a sample rate of " + std::to_string(rate) + " Hz, outside " +
                                  std::to_string(plat::kLowestSampleRate) + " to " +
                                  std::to_string(plat::kHighestSampleRate) + " Hz"};
    return false;
}

}  // namespace

// SDL says "Out of memory" when an allocation fails; any other refusal is
// about the samples it was given.
Failure conversionFailure(const std::string& doing, const std::string& sdlError) {
    return {sdlError == "Out of memory" ? BASS_ERROR_MEMORY : BASS_ERROR_FORMAT, doing + ": " + sdlError};
}

Channel::Channel(SaHandle handle, const ChannelSettings& settings)
    : handle_(handle),
      settings_(settings),
      ring_(static_cast<size_t>(settings.outRate) * kBufferSeconds,
            static_cast<size_t>(settings.outChannels)),
      prebufFrames_(ring_.capacity() * static_cast<size_t>(settings.prebufPercent) / 100) {}

Channel::~Channel() {
    abort();
    if (thread_.joinable()) thread_.join();
    // Decoder before reader before source: each uses the next.
    decoder_.reset();
    reader_.reset();
    source_.reset();
}

bool Channel::open(const std::string& url, Failure& why) {
    url_ = url;
    deadline_ = Clock::now() + std::chrono::milliseconds(settings_.limits.openMs);
    if (!openOne(url, settings_.playlists, why)) return false;
    source_->clearDeadline();
    try {
        thread_ = std::thread(&Channel::decodeLoop, this);
    } catch (const std::system_error&) {
        why = {BASS_ERROR_MEMORY, "cannot start a decoder thread"};
        return false;
    }
    return true;
}

void Channel::abort() {
    std::lock_guard<std::mutex> lock(openMutex_);
    abort_ = true;
    if (current_) current_->abort();
    if (source_) source_->abort();
}

// Registers the download that open() is busy with; false once aborted.
bool Channel::track(HttpSource* source) {
    std::lock_guard<std::mutex> lock(openMutex_);
    current_ = source;
    return !abort_;
}

bool Channel::openOne(const std::string& url, bool playlists, Failure& why) {
    if (!isWebUrl(url)) {
        why = {BASS_ERROR_PROTOCOL, "not an http or https URL: \"" + url + "\""};
        return false;
    }
    auto source = std::make_unique<HttpSource>(url, settings_.limits, this);
    source->setDeadline(deadline_);
    if (!track(source.get())) {
        why = {BASS_ERROR_UNKNOWN, "freed while opening"};
        return false;
    }
    auto reader = std::make_unique<Reader>(*source);
    std::unique_ptr<Decoder> decoder;
    bool ok = source->start() && choose(*reader, *source, playlists, decoder, why);
    std::lock_guard<std::mutex> lock(openMutex_);
    current_ = nullptr;
    if (!ok) {
        if (!why.failed()) why = source->failure();
        return false;
    }
    if (decoder) {  // else a playlist entry has been opened and kept
        source_ = std::move(source);
        reader_ = std::move(reader);
        decoder_ = std::move(decoder);
    }
    return true;
}

// Picks the decoder by the first bytes, or follows a playlist.
bool Channel::choose(Reader& reader, HttpSource& source, bool playlists,
                     std::unique_ptr<Decoder>& decoder, Failure& why) {
    const std::string first = reader.peek(kSniffBytes);
    if (abort_) {
        why = {BASS_ERROR_UNKNOWN, "freed while opening"};
        return false;
    }
    if (first.empty()) {
        why = source.failure();
        if (!why.failed()) why = {BASS_ERROR_FORMAT, "empty reply"};
        return false;
    }
    std::string type = source.contentType();
    if (isOggStart(first)) {
        decoder = makeVorbisDecoder(reader);
    } else if (isMpegStart(first)) {
        decoder = makeMp3Decoder(reader);
    } else if (playlists && looksLikePlaylist(type, source.effectiveUrl(), first)) {
        return openPlaylist(reader, source, why);
    } else if (startsWithNoCase(type, "text/")) {
        why = {BASS_ERROR_FORMAT, "not audio but " + type};
        return false;
    } else {
        decoder = makeMp3Decoder(reader);
    }
    return decoder->open(why) && playableRate(decoder->rate(), why);
}

// Tries the playlist's web entries in order, each as a plain stream (so a
// playlist inside a playlist is not followed).
bool Channel::openPlaylist(Reader& reader, HttpSource& source, Failure& why) {
    std::string text;
    if (!reader.readAll(text, kMaxPlaylistBytes)) {
        why = {BASS_ERROR_FORMAT, "playlist over " + std::to_string(kMaxPlaylistBytes) + " bytes"};
        return false;
    }
    Failure broke = source.failure();
    if (broke.failed()) {
        why = broke;
        return false;
    }
    const std::string base = source.effectiveUrl();
    why = {BASS_ERROR_PLAYLIST, "playlist without http or https entries: " + base};
    size_t tried = 0;
    for (const std::string& entry : playlistEntries(text)) {
        if (tried == kMaxPlaylistEntries || abort_ || Clock::now() > deadline_) break;
        std::string url = resolveEntry(base, entry);
        if (url.empty()) {
            log("playlist entry skipped: " +
                describe({BASS_ERROR_PROTOCOL, "not http or https: \"" + entry + "\""}));
            continue;
        }
        ++tried;
        // The same limit as a URL named to the library; the entry is not logged.
        if (Failure tooLong; urlTooLong(url.c_str(), tooLong)) {
            log("playlist entry: " + describe(tooLong));
            why = tooLong;
            continue;
        }
        Failure failed;
        if (openOne(url, false, failed)) return true;
        log("playlist entry " + url + ": " + describe(failed));
        why = failed;
    }
    return false;
}

void Channel::addSync(SaSync id, SaSyncProc proc, void* user) {
    std::lock_guard<std::mutex> lock(syncMutex_);
    syncs_.push_back({id, proc, user});
}

std::string Channel::title() const {
    std::lock_guard<std::mutex> lock(syncMutex_);
    return title_;
}

// Download thread. The syncs run without the lock, so they may call back.
void Channel::onStreamTitle(const std::string& title) {
    std::vector<Sync> syncs;
    {
        std::lock_guard<std::mutex> lock(syncMutex_);
        title_ = title;
        syncs = syncs_;
    }
    for (const Sync& s : syncs) s.proc(s.id, handle_, 0, s.user);
}

void Channel::decodeLoop() {
    plat::AudioStreamPtr conv;
    int rate = 0, channels = 0;
    // Whole frames only: SDL refuses to hand out part of one.
    const size_t frameBytes = ring_.channels() * sizeof(float);
    std::vector<float> pcm, out(plat::kPieceFrames * ring_.channels());
    size_t pieceFrames = plat::kPieceFrames;
    Failure why;
    bool more = true;
    auto drain = [&](bool flush) {
        if (flush) SDL_AudioStreamFlush(conv.get());
        while (!abort_) {
            int got = SDL_AudioStreamGet(conv.get(), out.data(), static_cast<int>(out.size() * sizeof(float)));
            if (got <= 0 || !push(out.data(), static_cast<size_t>(got) / frameBytes)) break;
        }
    };
    // The decoded samples go in pieces that make no more than `out` holds.
    // A decode call hands over at most kPieceFrames frames, so no piece is
    // larger than that either, whatever the rate.
    auto convert = [&]() {
        const size_t piece = pieceFrames * static_cast<size_t>(channels);
        for (size_t at = 0; at < pcm.size() && !abort_; at += piece) {
            const size_t n = std::min(piece, pcm.size() - at);
            if (putSamples(conv.get(), pcm.data() + at, n) != 0) {
                why = conversionFailure("cannot convert the decoded samples", SDL_GetError());
                return false;
            }
            drain(false);
        }
        return true;
    };
    while (more && !abort_) {
        pcm.clear();
        more = decoder_->decode(pcm, why);
        if (!conv || rate != decoder_->rate() || channels != decoder_->channels()) {
            if (conv) drain(true);
            conv.reset();
            rate = decoder_->rate();
            channels = decoder_->channels();
            if (!playableRate(rate, why)) break;
            conv.reset(channels > 0 ? SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(channels), rate,
                                                         AUDIO_F32SYS, static_cast<Uint8>(settings_.outChannels),
                                                         settings_.outRate)
                                    : nullptr);
            if (!conv) {
                why = conversionFailure("cannot play " + std::to_string(channels) + " channels at " +
                                            std::to_string(rate) + " Hz",
                                        channels > 0 ? SDL_GetError() : "no channels");
                break;
            }
            pieceFrames = plat::conversionPieceFrames(rate, settings_.outRate);
        }
        if (!convert()) break;
    }
    if (conv) drain(true);
    if (why.failed() && !abort_) log("stream " + url_ + " ended: " + describe(why));
    // SDL keeps its error text per thread, and only its own threads let go of it.
    SDL_TLSCleanup();
    decodeDone_ = true;
}

// Waits while the buffer is full; false when aborted.
bool Channel::push(const float* frames, size_t count) {
    while (count > 0) {
        if (abort_) return false;
        size_t n = ring_.write(frames, count);
        frames += n * ring_.channels();
        count -= n;
        if (count > 0) SDL_Delay(10);
    }
    return true;
}

void Channel::mixInto(float* out, size_t frames) {
    if (!playing_ || ended_) return;
    if (!started_) {
        if (ring_.readable() < prebufFrames_ && !decodeDone_) return;
        started_ = true;
    }
    bool done = decodeDone_;
    ring_.mixInto(out, frames);
    if (done && ring_.readable() == 0) ended_ = true;
}

}  // namespace sa

void streamaudio_fail_conversions(bool on) {
    sa::failConversions = on;
}
