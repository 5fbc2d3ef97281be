// The game's start-up and main loop, on top of every other module.
#pragma once
#include <string>

// Game settings file lines -> full screen and sound effects.
struct GameSettings {
    bool fullScreen = false;
    bool sound = false;
};
GameSettings readGameSettings(const std::string& path);

// Loads what play draws and plays; a missing picture or font raises a
// run-time error naming the file.
void loadPlayAssets();
// Start-up after the platform is ready, then the main loop; returns 0.
int gameMain();
// One pass of the main loop; false when the loop ends after it.
bool mainLoopPass();

// Resets every program-wide value of every module to its state before
// start-up (tests).
void resetGameGlobals();
