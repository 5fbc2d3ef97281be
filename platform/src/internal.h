// Shared between the platform's own modules only.
#pragma once
#include <string>

namespace plat::internal {
void initSound(bool headless);
void shutdownSound();
void initInput(bool headless);
void shutdownDisplay();
// Handles pending window events but drops key and text events (a dialog
// window had the keyboard meanwhile).
void pumpDroppingKeys();
}  // namespace plat::internal
