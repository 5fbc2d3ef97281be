// The game's program-wide state: the game state, the chosen map, the sound
// switch, and the pictures, fonts and sounds that play draws and plays. The
// map `karte` and the castaway `player` live beside their records (karte.h,
// player.h), as the lists do (objectList, messageList, critterList).
#pragma once
#include <string>

#include "platform/font.h"
#include "platform/picture.h"
#include "platform/sound.h"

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
// The terrain picture of the map played first, the first value of mapFile.
constexpr const char* kDefaultMap = "map/map.png";
extern std::string mapFile;
extern int soundOn;

extern plat::PicturePtr imgTitle, imgBaseTiles, imgObjects, imgBeings, imgSelector, imgFoodState;
extern plat::FontPtr gameFont, defaultFont;
extern plat::SoundPtr sndChose, sndConfirm, sndHit, sndWalk;

// Plays a sound effect when sound effects are on.
void playEffect(const plat::SoundPtr& sound);

// Puts every value above back to its state before start-up.
void resetState();
