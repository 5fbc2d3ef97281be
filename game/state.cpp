/*
 * Defines the shared game state with its start values; resetState writes those same values again,
 * so the initialisers here and its assignments must be kept alike.
 */
#include "game/state.h"

int gameState = STATENEWGAME;
std::string mapFile = kDefaultMap;
int soundOn = 0;

plat::PicturePtr imgTitle, imgBaseTiles, imgObjects, imgBeings, imgSelector, imgFoodState;
plat::FontPtr gameFont, defaultFont;
plat::SoundPtr sndChose, sndConfirm, sndHit, sndWalk;

void playEffect(const plat::SoundPtr& sound) {
    // Any non-zero soundOn counts as on; it starts at 0, so effects stay silent until something
    // sets it.
    if (soundOn) plat::playSound(sound);
}

void resetState() {
    gameState = STATENEWGAME;
    mapFile = kDefaultMap;
    soundOn = 0;
    imgTitle = imgBaseTiles = imgObjects = imgBeings = imgSelector = imgFoodState = nullptr;
    gameFont = defaultFont = nullptr;
    sndChose = sndConfirm = sndHit = sndWalk = nullptr;
}
