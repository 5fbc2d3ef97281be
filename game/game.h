// The game's start-up and main loop, on top of every other module.
#pragma once
#include <cstddef>
#include <string>

#include "platform/picture.h"
#include "platform/sound.h"

// Game settings file lines -> full screen and sound effects.
struct GameSettings {
    bool fullScreen = false;
    bool sound = false;
};
// Of each line only its first bytes count: "true" beyond them is not seen.
constexpr size_t kSettingsLineBytes = 1024;
GameSettings readGameSettings(const std::string& path);

// A picture of play and its file: cut into `frames` frames of 32 x 32, or
// loaded whole when frames is 0.
struct PlayPicture {
    plat::PicturePtr* picture;
    const char* file;
    int frames;
};
struct PlaySound {
    plat::SoundPtr* sound;
    const char* file;
};
// What play draws and plays, in the order it is loaded: the title picture
// with its handle at the top-left corner, the sounds, then with centred
// handles the strips and the selector, then the font.
extern const PlayPicture kTitlePicture;
extern const PlaySound kPlaySounds[4];
extern const PlayPicture kPlayPictures[5];
extern const char* const kGameFontFile;

// Loads what play draws and plays: the title picture while the centre
// handle is still off, then it switches the centre handle and alpha blending
// on. A missing picture or font raises a run-time error naming the file.
void loadPlayAssets();

// The parts of the start-up that a caller may leave out. The program runs
// them all; the benchmarks and the play-through test bring their own seed
// and display and have no intro and no stream, and start play through the
// same steps as the program, in its order.
struct StartUpParts {
    bool window = true;  // seed from the clock, window title, game settings file, open the display
    bool intro = true;
    bool stream = true;
};
constexpr StartUpParts kPlayAlone{false, false, false};

// The start-up of play, in this order: the three lists emptied, the window,
// the intro, the stream, the pictures, sounds and font of play, the map
// `mapFile`, the castaway, the object kinds, the castaway on its start cell,
// the pointer hidden. A run-time error names what cannot be loaded.
void startUp(const StartUpParts& parts);
// The whole start-up once, then the main loop; returns 0.
int gameMain();
// One pass of the main loop; false when the loop ends after it.
bool mainLoopPass();

// Resets every program-wide value of every module to its state before
// start-up (tests).
void resetGameGlobals();
