// The death screens, run by the castaway's input step.
#pragma once

// Shows why the castaway died and waits for Enter (a new game) or Escape
// (quit), which set the game state.
void showDeathScreen(int state);
