#include "game/screens.h"

#include <cstdio>
#include <string>

#include "game/critter.h"
#include "game/karte.h"
#include "game/player.h"
#include "game/state.h"
#include "game/stream.h"
#include "game/text.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/system.h"
#include "world/objekt.h"

namespace {

const char* const kMenuItems[4] = {"SPIEL STARTEN", "KARTE WAEHLEN", "LIESMICH.TXT", "ENDE"};
enum : int { kItemStart = 0, kItemMap = 1, kItemReadme = 2, kItemEnd = 3 };

[[noreturn]] void quitFromMenu() {
    freeAudio();
    plat::exitProcess(0);
}

// --- New game ---

void resetCastaway() {
    player->hunger = 0;
    player->durst = 0;
}

void clearInventory() {
    player->rotation = 0;
    for (int& slot : player->inventory) slot = 0;
}

// The title picture waits for a typed character; the queue is not emptied
// before, so a character still pending ends it at once.
void showTitlePicture() {
    for (;;) {
        plat::drawPicture(imgTitle, 0, 0, 0);
        plat::present();
        if (plat::nextChar() != 0) return;
        plat::sleepMs(60);
    }
}

// --- Title menu ---

void drawMenu(int selected) {
    for (int item = 0; item < 4; ++item) {
        if (item == selected) plat::setColor(255, 0, 0);
        else plat::setColor(255, 255, 255);
        drawCentred(260, kMenuItems[item], 200 + 40 * item);
    }
}

// A key, or its alternative only when the key itself had no hit.
bool hitEither(int key, int alternative) {
    return plat::keyHits(key) > 0 || plat::keyHits(alternative) > 0;
}

// The file dialog shows only while the display is a window; opening the
// display again resets the font and the blend mode, so both come back.
std::string askForMapFile() {
    plat::showPointer();
    const int depth = plat::displayDepth();
    if (depth == 32) plat::openDisplay(640, 480, 0, 60);
    std::string chosen = plat::openFileDialog("Select .map File:", "map:map", "map/");
    if (depth == 32) plat::openDisplay(640, 480, 32, 60);
    plat::setFont(gameFont);
    plat::setBlend(plat::BlendMode::Alpha);
    plat::hidePointer();
    return chosen;
}

// The menu's refusal of a map that cannot be played names its file: the
// text that the next new game would end with, and for a short object map
// file, whose read error names none, the file and how much of it there is.
std::string refusal(const MapCheck& check) {
    if (check.kind == MapCheck::ObjectMapShort)
        return check.path + " holds " + std::to_string(check.fileBytes) + " of " + std::to_string(kObjectMapBytes) +
               " bytes: " + check.errorText();
    return check.errorText();
}

// A cancelled dialog or a map that cannot be played keeps the current map
// and the menu; the player never loses the game over a wrong choice.
void chooseMap() {
    const std::string chosen = askForMapFile();
    if (chosen.empty()) return;
    const std::string picturePath = pictureName(chosen);
    const MapCheck check = checkMap(picturePath);
    if (!check.playable()) {
        std::fprintf(stderr, "The map %s cannot be played, the current map stays: %s\n", chosen.c_str(),
                     refusal(check).c_str());
        std::fflush(stderr);
        return;
    }
    mapFile = picturePath;
    gameState = STATENEWGAME;
}

void confirmItem(int selected) {
    playEffect(sndConfirm);
    switch (selected) {
        case kItemStart: gameState = STATEPLAY; break;
        case kItemMap: chooseMap(); break;
        case kItemReadme: plat::openDocument("data/liesmich.txt"); break;
        default: quitFromMenu();
    }
}

// --- Success screen ---

void drawSuccessTexts() {
    plat::setFont(gameFont);
    drawCentred(270, "ERFOLG!", 200);
    plat::setFont(defaultFont);
    drawCentred(320, "Du setzt die Segel, nachdem Du", 260);
    drawCentred(320, "die Vorraete auf dem Floss verstaut hast.", 270);
    drawCentred(320, "Ein letztes mal blickst Du zurueck -", 280);
    drawCentred(320, "Deine Reise zurueck ins Leben hat nun begonnen.", 290);
}

}  // namespace

void newGame() {
    critterList.clear();
    resetCastaway();
    karte = TKarte::loadPNG(mapFile);
    // The critters are placed before the castaway moves, so they keep out of
    // its old column and row.
    TCritter::load(mapFile);
    placeAtStart();
    clearInventory();
    showTitlePicture();
    gameState = STATETITLEMENU;
    plat::flushKeys();
}

void titleMenu() {
    plat::setFont(gameFont);
    int selected = kItemStart;
    for (;;) {
        drawMenu(selected);
        plat::present();
        plat::clearFrame();
        if (hitEither(plat::kKeyUp, plat::kKeyW)) {
            selected = (selected + 3) % 4;
            playEffect(sndChose);
        }
        if (hitEither(plat::kKeyDown, plat::kKeyS)) {
            selected = (selected + 1) % 4;
            playEffect(sndChose);
        }
        if (hitEither(plat::kKeySpace, plat::kKeyEnter)) confirmItem(selected);
        if (plat::keyHits(plat::kKeyEscape)) quitFromMenu();
        plat::sleepMs(60);
        if (gameState != STATETITLEMENU) break;
    }
    plat::setFont(defaultFont);
    plat::flushKeys();
}

void showSuccess() {
    freeAudio();
    // Played whatever soundOn says; a tune that cannot be loaded plays nothing.
    const plat::SoundPtr tune = plat::loadSound("sfx/winningtheme.ogg");
    if (!tune) plat::debugLog("sfx/winningtheme.ogg cannot be loaded; the success screen stays silent");
    plat::playSound(tune);
    plat::setColor(255, 0, 0);
    plat::flushKeys();
    do {
        drawSuccessTexts();
        plat::sleepMs(50);
        plat::present();
    } while (plat::nextChar() == 0);
    plat::flushKeys();
    plat::exitProcess(0);
}
