// Shared between the platform's own modules only.
#pragma once
#include <functional>

union SDL_Event;

namespace plat::internal {
void initSound(bool headless);
void shutdownSound();
void initInput(bool headless);
// Called at every pump of the input, after the test hook, to feed it; the
// input's reset drops it.
void setInputFeeder(std::function<void()> feed);
// Plays the input script that PLAT_INPUT_SCRIPT names, if any.
void startReplay();
void shutdownDisplay();
// Window and renderer events that ask for the window to be painted again.
void noteWindowEvent(const SDL_Event& e);
// Handles pending window events but drops key and text events (a dialog
// window had the keyboard meanwhile).
void pumpDroppingKeys();
}  // namespace plat::internal
