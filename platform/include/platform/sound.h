// Sound effects: WAV or Ogg Vorbis files, mixed on free channels.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace plat {

class Sound;
using SoundPtr = std::shared_ptr<Sound>;

// The sample rates that recordings use: from the few kHz of old game samples
// and telephone speech, with room below, to the 384 kHz of studio
// converters. A sound or stream whose header gives another rate is refused
// before anything is converted: at 1 Hz, each of its frames would become
// 44100 at the output's rate.
constexpr long kLowestSampleRate = 1000;
constexpr long kHighestSampleRate = 384000;
inline bool isSampleRateInUse(long rate) { return rate >= kLowestSampleRate && rate <= kHighestSampleRate; }

// nullptr when the file cannot be loaded or decoded, or its rate is not one
// in use. Converting it to the mixer's format runs in small pieces, so it
// takes little memory beside the converted samples; those of a plain PCM
// or float WAV file are read from the file piece by piece, not whole.
SoundPtr loadSound(const std::string& path);
// Plays once on a free channel; the channel, or -1 when none is free or the
// sound is null (then nothing plays).
int playSound(const SoundPtr& sound);
void stopChannel(int channel);

// A source of samples mixed into the sound effects' output beneath them (the
// background stream plays through it, so one device carries everything).
struct MixerFormat {
    int rate = 0;      // frames per second
    int channels = 0;  // samples per frame, interleaved
};
// Runs on the mixer's audio thread and must not block: adds `frames` frames
// of float samples (full scale 1.0) in the output's format to out.
using MixerFeed = void (*)(void* user, float* out, size_t frames);
// Installs the feed and gives the output's format; false, with nothing
// installed, when no effect output is open or another feed is installed.
bool attachMixerFeed(MixerFeed feed, void* user, MixerFormat& format);
// Once this returns the feed is never called again. Safe when none is installed.
void detachMixerFeed();

}  // namespace plat
