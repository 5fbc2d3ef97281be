// Converting samples to an output's format with SDL's audio streams, a
// piece at a time: shared by the sound effects and the background stream.
#pragma once
#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

// No more frames than this go into a converter at once, nor come out of it:
// converting takes a small fixed amount of memory whatever the rates.
constexpr size_t kPieceFrames = 4096;

// The frames at fromRate of one piece: at most kPieceFrames, and no more
// than make kPieceFrames at toRate; at least one.
inline size_t conversionPieceFrames(long fromRate, long toRate) {
    const uint64_t fitsOut = uint64_t(kPieceFrames) * uint64_t(std::max(fromRate, 1L)) / uint64_t(std::max(toRate, 1L));
    return size_t(std::max<uint64_t>(1, std::min<uint64_t>(kPieceFrames, fitsOut)));
}

struct AudioStreamFree {
    void operator()(SDL_AudioStream* s) const { SDL_FreeAudioStream(s); }
};
using AudioStreamPtr = std::unique_ptr<SDL_AudioStream, AudioStreamFree>;

}  // namespace plat
