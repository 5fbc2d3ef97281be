#include "game/game.h"

#include <memory>

#include "game/critter.h"
#include "game/intro.h"
#include "game/karte.h"
#include "game/message.h"
#include "game/player.h"
#include "game/raft.h"
#include "game/screens.h"
#include "game/state.h"
#include "game/stream.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/system.h"
#include "world/objekt.h"

namespace {
bool g_mainRan = false;

bool containsTrue(const std::string& line) { return lowerCase(line).find("true") != std::string::npos; }

plat::PicturePtr requirePicture(plat::PicturePtr pic, const std::string& path) {
    if (!pic) plat::raise(path + " cannot be loaded.");
    return pic;
}

plat::SoundPtr optionalSound(const std::string& path) {
    plat::SoundPtr s = plat::loadSound(path);
    // A missing sound plays as silence; only the debug log mentions it.
    if (!s) plat::debugLog(path + " cannot be loaded; it plays as silence");
    return s;
}
}  // namespace

GameSettings readGameSettings(const std::string& path) {
    GameSettings s;
    // A missing file reads as two empty lines: a window without sound effects.
    auto f = plat::InFile::open(path);
    if (!f) return s;
    std::string line1, line2;
    f->readLine(line1, kSettingsLineBytes);
    f->readLine(line2, kSettingsLineBytes);
    s.fullScreen = containsTrue(line1);
    s.sound = containsTrue(line2);
    return s;
}

namespace {
// The seed, the window's title and the display that the game settings file asks for.
void openGameWindow() {
    plat::seedRandom(plat::startSeed());
    plat::setWindowTitle("Wrackholm - 8-bit-Adventure");
    GameSettings settings = readGameSettings("data/game.cfg");
    soundOn = settings.sound ? 1 : 0;
    plat::openDisplay(640, 480, settings.fullScreen ? 32 : 0, 60);
}
}  // namespace

void loadPlayAssets() {
    imgTitle = requirePicture(plat::loadPicture("gfx/title_wip.png"), "gfx/title_wip.png");
    sndChose = optionalSound("Sfx/chose.wav");
    sndConfirm = optionalSound("Sfx/confirm.wav");
    sndHit = optionalSound("Sfx/hit.wav");
    sndWalk = optionalSound("Sfx/walk.wav");
    plat::setCentreHandle(true);
    plat::setBlend(plat::BlendMode::Alpha);
    imgBaseTiles = requirePicture(plat::loadFrames("gfx/basetiles2.png", 32, 32, 10, 0), "gfx/basetiles2.png");
    imgObjects = requirePicture(plat::loadFrames("gfx/objects.png", 32, 32, 23, 0), "gfx/objects.png");
    imgBeings = requirePicture(plat::loadFrames("gfx/beings.png", 32, 32, 10, 0), "gfx/beings.png");
    imgSelector = requirePicture(plat::loadPicture("gfx/selector.png"), "gfx/selector.png");
    imgFoodState = requirePicture(plat::loadFrames("gfx/foodstate.png", 32, 32, 2, 0), "gfx/foodstate.png");
    gameFont = plat::loadFont("gfx/Adventure.ttf", 32, true);
    if (!gameFont) plat::raise("gfx/Adventure.ttf cannot be loaded.");
    defaultFont = plat::currentFont();
}

void startUp(const StartUpParts& parts) {
    objectList.clear();
    messageList.clear();
    critterList.clear();
    if (parts.window) openGameWindow();
    if (parts.intro) playIntro();
    if (parts.stream) startStream();
    loadPlayAssets();
    karte = TKarte::loadPNG(mapFile);
    player = std::make_unique<TPlayer>();
    fillObjectKinds();
    placeAtStart();
    plat::hidePointer();
}

int gameMain() {
    if (g_mainRan) return 0;
    g_mainRan = true;
    startUp(StartUpParts());
    gameState = STATENEWGAME;
    while (mainLoopPass()) {
    }
    plat::debugLog(" reached this");
    plat::debugLog(std::to_string(freeAudio()));
    plat::debugLog("hmm");
    return 0;
}

bool mainLoopPass() {
    if (gameState == STATENEWGAME) newGame();
    if (gameState == STATETITLEMENU) titleMenu();
    if (gameState == STATESUCCESS) showSuccess();
    player->In();
    player->move();
    player->action();
    karte->Render(player->x - 10, player->y - 8);
    TCritter::Render(player->x - 10, player->y - 8);
    player->Render();
    Tmessage::Update();
    Tmessage::Render();
    player->renderInventory();
    checkRaft();
    plat::sleepMs(60);
    plat::present();
    plat::clearFrame();
    if (plat::closeRequested()) return false;
    return gameState != STATEQUIT;
}

void resetGameGlobals() {
    g_mainRan = false;
    resetState();
    karte.reset();
    player.reset();
    objectList.clear();
    messageList.clear();
    critterList.clear();
    lastRaftCheck = 0;
}
