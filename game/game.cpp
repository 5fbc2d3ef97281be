/*
 * Loads the game's pictures, sounds and font, builds the map and the castaway, and runs the main
 * loop one pass at a time. Each pass first handles any pending new-game, title or success screen,
 * then input, movement and actions, then draws the map, critters, castaway, messages and
 * inventory, checks the raft and presents the frame. startUp clears the lists before building, and
 * resetGameGlobals undoes all of it, including the run-once flag of gameMain, so startUp can run
 * again, as the benchmarks need.
 */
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
// Set by the first gameMain, so later calls return at once until resetGameGlobals clears it.
bool g_mainRan = false;

// A case-insensitive substring test: "FullScreen=True" counts, and so does any other line
// containing "true".
bool containsTrue(const std::string& line) { return lowerCase(line).find("true") != std::string::npos; }

void loadPlayPicture(const PlayPicture& p) {
    // A picture with frames is sliced into 32 x 32 frames; one with 0 frames loads whole.
    plat::PicturePtr pic = p.frames > 0 ? plat::loadFrames(p.file, 32, 32, p.frames, 0) : plat::loadPicture(p.file);
    if (!pic) plat::raise(std::string(p.file) + " cannot be loaded.");
    *p.picture = pic;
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
    // Defaults come from GameSettings' own initial values.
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
    // A depth of 32 asks for full screen; 0 gives a window.
    plat::openDisplay(640, 480, settings.fullScreen ? 32 : 0, 60);
}
}  // namespace

const PlayPicture kTitlePicture = {&imgTitle, "gfx/title_wip.png", 0};
const PlaySound kPlaySounds[4] = {
    {&sndChose, "Sfx/chose.wav"}, {&sndConfirm, "Sfx/confirm.wav"}, {&sndHit, "Sfx/hit.wav"}, {&sndWalk, "Sfx/walk.wav"}};
const PlayPicture kPlayPictures[5] = {
    {&imgBaseTiles, "gfx/basetiles2.png", 10}, {&imgObjects, "gfx/objects.png", 23}, {&imgBeings, "gfx/beings.png", 10},
    {&imgSelector, "gfx/selector.png", 0},     {&imgFoodState, "gfx/foodstate.png", 2}};
const char* const kGameFontFile = "gfx/Adventure.ttf";

void loadPlayAssets() {
    loadPlayPicture(kTitlePicture);
    for (const PlaySound& s : kPlaySounds) *s.sound = optionalSound(s.file);
    // The title is loaded before the centre handle is switched on, so it keeps the top-left
    // handle. Every play picture loaded after gets a centre handle.
    plat::setCentreHandle(true);
    plat::setBlend(plat::BlendMode::Alpha);
    for (const PlayPicture& p : kPlayPictures) loadPlayPicture(p);
    gameFont = plat::loadFont(kGameFontFile, 32, true);
    if (!gameFont) plat::raise(std::string(kGameFontFile) + " cannot be loaded.");
    defaultFont = plat::currentFont();
}

// The map must load before placeAtStart, and the player must exist before object kinds and the
// start cell are set.
void startUp(const StartUpParts& parts) {
    objectList.clear();
    messageList.clear();
    critterList.clear();
    // The intro's pictures, as the title picture, have their handle at the
    // top-left corner; loadPlayAssets switches the centre handle on.
    plat::setCentreHandle(false);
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
    // A second call returns 0 without starting anything.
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
    // Pending state screens run before input, so a new game or menu choice takes effect within the
    // same pass.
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
    // The 60 ms sleep paces the loop at about 16 passes a second at most.
    plat::sleepMs(60);
    plat::present();
    // Clearing after present leaves the next pass an empty frame to draw on.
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
    // Zeroes lastRaftCheck along with the other globals, so checkRaft starts over on the next
    // game.
    lastRaftCheck = 0;
}
