// Sound effects: WAV or Ogg Vorbis files, mixed on free channels.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace plat {

class Sound;
using SoundPtr = std::shared_ptr<Sound>;

// nullptr when the file cannot be loaded or decoded.
SoundPtr loadSound(const std::string& path);
// Plays once on a free channel; the channel, or -1 when none is free or the
// sound is null (then nothing plays).
int playSound(const SoundPtr& sound);
void stopChannel(int channel);

// The path a sound was loaded from.
const std::string& soundPath(const SoundPtr& sound);
// Decoded samples, for tests: interleaved 16-bit at the given rate.
int soundChannels(const SoundPtr& sound);
int soundRate(const SoundPtr& sound);
size_t soundFrames(const SoundPtr& sound);

namespace test {
// Every play and stop, in order: "play <path> <channel>", "stop <channel>".
const std::vector<std::string>& soundEvents();
void clearSoundEvents();
}  // namespace test

}  // namespace plat
