// The game's program-wide state, start-up and main loop.
#pragma once
#include <memory>
#include <string>

#include "game/critter.h"
#include "game/karte.h"
#include "game/message.h"
#include "game/player.h"
#include "platform/font.h"
#include "platform/picture.h"
#include "platform/sound.h"
#include "world/objekt.h"

enum : int {
    STATEQUIT = -1,
    STATENEWGAME = 1,
    STATECHOOSEUSE = 2,
    STATEPLAY = 3,
    STATECHOOSECOMBINE = 5,
    STATEDEADHUNGER = 6,
    STATEDEADTHIRST = 7,
    STATEDEADWARAN = 8,
    STATETITLEMENU = 9,
    STATECHOOSEDROP = 10,
    STATESUCCESS = 666,
};

extern int gameState;
extern std::string mapFile;
extern int soundOn;
extern std::unique_ptr<TKarte> karte;
extern std::unique_ptr<TPlayer> player;

extern plat::PicturePtr imgTitle, imgBaseTiles, imgObjects, imgBeings, imgSelector, imgFoodState;
extern plat::FontPtr gameFont, defaultFont;
extern plat::SoundPtr sndChose, sndConfirm, sndHit, sndWalk;

// Plays a sound effect when sound effects are on.
void playEffect(const plat::SoundPtr& sound);

// Game settings file lines -> full screen and sound effects.
struct GameSettings {
    bool fullScreen = false;
    bool sound = false;
};
GameSettings readGameSettings(const std::string& path);

// Loads what play draws and plays; a missing picture or font raises a
// run-time error naming the file.
void loadPlayAssets();
void placeAtStart();
// Start-up after the platform is ready, then the main loop; returns 0.
int gameMain();
// One pass of the main loop; false when the loop ends after it.
bool mainLoopPass();

// Resets every program-wide value to its state before start-up (tests).
void resetGameGlobals();
