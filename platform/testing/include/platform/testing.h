// What only the tests and the benchmarks use of the platform and of the
// stream's audio library: hooks into the loops, records of what was done,
// seams that replace a part, and getters no program asks. Only test and
// benchmark targets have this header's folder on their include path (the
// platform's own sources too, for the definitions); the programs do not.
//
// Input that a test makes goes through plat::inject (input.h), as the input
// script's does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class Sound;
using SoundPtr = std::shared_ptr<Sound>;
}  // namespace plat

namespace plat::test {

// ---- display ----
// Called at the end of every present.
void setPresentHook(std::function<void()> hook);
// Frames sent to the window so far (none without a window).
uint64_t framesShown();
// Draws one pixel at a time in doubles, the definition of every pixel that
// the fast paths must match (off: the fast paths).
void setReferenceDrawing(bool on);

// ---- input ----
// A mouse button pressed and held, and released (plat::inject::click does
// both at once).
void mouseDown(int button);
void mouseUp(int button);
// Called at the start of every pumpEvents (polling loops included).
void setPumpHook(std::function<void()> hook);
// Drops every pending hit, character, close request, the hooks and a
// replayed script.
void resetInput();

// ---- files ----
// The end of a save's temporary file name, "." + the target's name + "."
// + this: six random letters, each call new ones. A test may put its own
// here to know the name the next save tries first.
extern std::string (*temporarySuffix)();

// ---- sound ----
// The path a sound was loaded from, and its decoded samples: interleaved
// 16-bit, channels and rate as decoded.
const std::string& soundPath(const SoundPtr& sound);
int soundChannels(const SoundPtr& sound);
int soundRate(const SoundPtr& sound);
size_t soundFrames(const SoundPtr& sound);
// The samples a sound holds for the mixer: interleaved 16-bit at its rate
// and channels; empty where no mixer is open.
std::vector<int16_t> mixedSamples(const SoundPtr& sound);
// Every play and stop, in order: "play <path> <channel>", "stop <channel>".
const std::vector<std::string>& soundEvents();
void clearSoundEvents();

}  // namespace plat::test

// ---- the stream's audio library (platform/audio/streamaudio.h) ----

// The last ICY StreamTitle of a stream ("" when none or no such stream).
std::string streamaudio_stream_title(uint32_t handle);
// Shorter time limits (milliseconds; 0 keeps a value). Defaults: connect
// 5000, no data 5000, the whole of BASS_StreamCreateURL with every playlist
// entry it tries 4500 (so that it returns within 5 s).
void streamaudio_set_timeouts(int connectMs, int stallMs, int openMs);
// While on, every conversion of decoded samples to the output's format
// fails, as SDL's does when memory runs out.
void streamaudio_fail_conversions(bool on);
// When on, every BASS_* call is recorded as text, e.g.
// "BASS_SetConfig(21,1)"; turning it on clears the record.
void streamaudio_record_calls(bool on);
std::vector<std::string> streamaudio_test_calls();
