// The home-computer loading intro.
#pragma once

void playIntro();
