/*
 * Sets up the benchmark scenes by driving the real game and editor start-up code on the headless
 * platform, then rebuilds each scene's frame as a DrawList of pictures, rectangles and texts read
 * from the live globals, so that a baseline canvas can draw the same work. enterShippedTree has to
 * succeed first, because every file name here is relative to the data tree. enterPlay or
 * enterEditor then put the globals into the state that playDraws or editorDraws read.
 * frameAgreement and checkSameFrame compare the two frames pixel by pixel, keeping apart the
 * pixels under scaled pictures, and raise when the frames differ.
 */
#include "bench/scene.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "game/critter.h"
#include "game/game.h"
#include "game/karte.h"
#include "game/message.h"
#include "game/player.h"
#include "game/screens.h"
#include "game/state.h"
#include "mapeditor/editor.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "platform/system.h"
#include "world/objekt.h"

namespace bench {

namespace {
// Turns a 0..1 share into a channel byte, rounded to the nearest and clamped: 0.5 gives int(128.0)
// = 128, and anything above 1 gives 255.
int byteOf(double unit) { return std::clamp(int(unit * 255 + 0.5), 0, 255); }

// A frame of one of the play pictures with its handle at (x, y), scaled.
Draw pictureDraw(const plat::PicturePtr& pic, int frame, int x, int y, int scale = 1) {
    // The picture is found by pointer identity among kPlayPictures. x and y are taken as the
    // centre, so pictures without a centre handle are refused. Example: a 32 x 32 frame at scale 2
    // placed at (550, 40) gets w = 64 and a top-left corner of (518, 8).
    Draw d;
    d.kind = Draw::Picture;
    for (const PlayPicture& p : kPlayPictures)
        if (p.picture->get() == pic.get()) d.file = resolved(p.file);
    if (d.file.empty() || !pic->centreHandle) plat::raise("the benchmark knows no such play picture");
    d.frameW = pic->frameWidth;
    d.frameH = pic->frameHeight;
    d.frame = frame;
    d.w = d.frameW * scale;
    d.h = d.frameH * scale;
    d.x = x - d.w / 2;
    d.y = y - d.h / 2;
    return d;
}

// One grey value fills all three colour channels; alpha is given as a 0..1 share.
Draw rectDraw(int x, int y, int w, int h, int grey, double alpha) {
    Draw d;
    d.kind = Draw::Rect;
    d.x = x, d.y = y, d.w = w, d.h = h;
    d.r = d.g = d.b = uint8_t(grey);
    d.a = uint8_t(byteOf(alpha));
    return d;
}

// No size is set; frameAgreement treats a text as 8 pixels per character and 10 rows high.
Draw textDraw(const std::string& text, int x, int y) {
    Draw d;
    d.kind = Draw::Text;
    d.text = text;
    d.x = x, d.y = y;
    return d;
}
}  // namespace

// Title picture first, then the play pictures and the default map's picture. The object map and
// critter file names are derived from the default map's name.
StartUpFiles startUpFiles() {
    StartUpFiles f;
    f.pictures.push_back(kTitlePicture.file);
    for (const PlayPicture& p : kPlayPictures) f.pictures.push_back(p.file);
    f.pictures.push_back(kDefaultMap);
    for (const PlaySound& s : kPlaySounds) f.sounds.push_back(s.file);
    f.font = kGameFontFile;
    f.objectMap = mapName(kDefaultMap, ".map");
    f.critters = mapName(kDefaultMap, ".critter");
    return f;
}

std::string resolved(const std::string& name) { return plat::resolvePath(name); }

// chdir comes first because fileExists checks relative names. On a missing file the working
// directory stays changed and only the first missing name is reported.
bool enterShippedTree(const std::string& dir, std::string& error) {
    if (::chdir(dir.c_str()) != 0) {
        error = "the shipped data tree " + dir + " is missing; build it first";
        return false;
    }
    StartUpFiles f = startUpFiles();
    std::vector<std::string> all = f.pictures;
    all.insert(all.end(), f.sounds.begin(), f.sounds.end());
    all.insert(all.end(), {f.font, f.objectMap, f.critters});
    for (const std::string& name : all)
        if (!plat::fileExists(name)) {
            error = dir + "/" + name + " is missing (looked up without regard to case)";
            return false;
        }
    return true;
}

// Globals and injected input are reset before the display opens. Seeding with kSceneSeed before
// startUp makes the critter placement repeat from run to run.
void enterPlay() {
    resetGameGlobals();
    plat::test::resetInput();
    plat::openDisplay(640, 480, 0, 60);
    plat::seedRandom(kSceneSeed);
    startUp(kPlayAlone);
    // The title picture waits for a character, the menu for Enter.
    plat::inject::typeChar(' ');
    newGame();
    bool pressed = false;
    // The hook presses Enter on the first pump only, so the menu sees a single press. It is
    // removed before returning, so the captured local never outlives this call.
    plat::test::setPumpHook([&pressed] {
        if (!pressed) plat::inject::press(plat::kKeyEnter);
        pressed = true;
    });
    titleMenu();
    plat::test::setPumpHook(nullptr);
    if (gameState != STATEPLAY) plat::raise("the benchmark's scene did not reach play");
}

// The unturned view is the only one this rebuilds. The view origin starts 10 columns left of and 8
// rows above the castaway, and viewOrigin may move it.
DrawList playDraws() {
    if (gameState != STATEPLAY || player->rotation != 0)
        plat::raise("the benchmark derives the frame of unturned play only");
    DrawList list;
    // The map: ground, then the object of each cell (TKarte::Render).
    int cx = player->x - 10, cy = player->y - 8;
    viewOrigin(*karte, cx, cy);
    // 21 columns by 16 rows of 32-pixel cells cover 672 x 512 pixels, more than the 640 x 480
    // frame, so the last column and row are cut off at the edges.
    for (int i = cx; i <= cx + 20 && i < karte->sizex; ++i)
        for (int j = cy; j <= cy + 15 && j < karte->sizey; ++j) {
            const int px = (i - cx) * 32, py = (j - cy) * 32;
            list.push_back(pictureDraw(imgBaseTiles, karte->at(i, j, LAYERGROUND), px, py));
            const int obj = karte->at(i, j, LAYEROBJECT);
            // Object 0 is an empty cell. Object kinds count from 1 while frames count from 0,
            // hence obj - 1; kinds beyond the strip's frame count are not drawn.
            if (obj >= 1 && obj <= imgObjects->frameCount) list.push_back(pictureDraw(imgObjects, obj - 1, px, py));
        }
    // Critters, off the view too: the game draws them all and clips.
    for (const TCritter& c : critterList)
        list.push_back(pictureDraw(imgBeings, c.typ, (c.x - cx) * 32, (c.y - cy) * 32));
    // The castaway, the two status icons, the bar and the inventory (TPlayer::Render).
    list.push_back(pictureDraw(imgBeings, 0, (player->x - cx) * 32, (player->y - cy) * 32));
    const int levels[2] = {player->hunger, player->durst};
    for (int k = 0; k < 2; ++k) {
        Draw icon = pictureDraw(imgFoodState, k, k ? 590 : 550, 40, 2);
        // The green and blue channels fall as the level rises: a hunger of 100 leaves 155, and 255
        // or more leaves 0.
        icon.g = icon.b = uint8_t(std::clamp(255 - levels[k], 0, 255));
        icon.a = uint8_t(byteOf(0.8));
        list.push_back(icon);
    }
    // A half-transparent grey bar over rows 420 to 459, under the inventory.
    list.push_back(rectDraw(0, 420, 640, 40, 128, 0.5));
    // Ten slots 64 pixels apart, centred at x = 32, 96, ... 608. Empty slots and unknown kinds are
    // skipped.
    for (int i = 0; i < 10; ++i)
        if (player->inventory[i] >= 1 && player->inventory[i] <= imgObjects->frameCount) {
            Draw slot = pictureDraw(imgObjects, player->inventory[i] - 1, i * 64 + 32, 440);
            slot.a = uint8_t(byteOf(0.6));
            list.push_back(slot);
        }
    // The messages, one line of the built-in font each (Tmessage::Render).
    int y = 0;
    for (const Tmessage& m : messageList) {
        list.push_back(textDraw(m.txt, 0, y));
        y += 10;
    }
    return list;
}

// Cycles through kinds 1 to 23 in row-major order and is never 0: (0, 0) gives 1, (22, 0) gives 23
// and (23, 0) gives 1 again.
uint8_t paintedCell(int x, int y) { return uint8_t(1 + (y * kMapCells + x) % 23); }

// The row-major offset is y * kMapCells + x. Any bytes of kObjectMapBytes beyond the painted cells
// stay zero.
std::string paintedObjectMap() {
    std::string bytes(kObjectMapBytes, '\0');
    for (int y = 0; y < kMapCells; ++y)
        for (int x = 0; x < kMapCells; ++x) bytes[size_t(y) * kMapCells + x] = char(paintedCell(x, y));
    return bytes;
}

// grid is indexed [x][y], unlike the file's row-major offset; the two agree because both use
// paintedCell(x, y).
void enterEditor() {
    plat::test::resetInput();
    // The editor's start-up on the default map's picture, then every cell painted.
    if (!editorStartUp([] { return usePicture(kDefaultMap); })) plat::raise(std::string(kDefaultMap) + " cannot be loaded");
    for (int x = 0; x < kMapCells; ++x)
        for (int y = 0; y < kMapCells; ++y) grid[x][y] = paintedCell(x, y);
    // A fresh X display has its pointer in the middle of the screen, so in
    // the middle of the centred window, and the editor names that cell.
    plat::inject::moveMouse(320, 240);
}

// The backdrop is stretched by kCellPixels, so frameAgreement counts it as a scaled picture. Its x
// and y are left at Draw's defaults.
DrawList editorDraws() {
    DrawList list;
    Draw back;
    back.kind = Draw::Picture;
    back.file = resolved(pngName);
    back.frameW = backdrop->width;
    back.frameH = backdrop->height;
    back.w = backdrop->width * kCellPixels;
    back.h = backdrop->height * kCellPixels;
    list.push_back(back);
    for (int x = 0; x < kMapCells; ++x)
        for (int y = 0; y < kMapCells; ++y)
            if (grid[x][y] != 0) list.push_back(rectDraw(x * kCellPixels, y * kCellPixels, kCellPixels, kCellPixels, 255, 1));
    list.push_back(textDraw(currentObject ? currentObject->name : std::string(), kTextColumn, 0));
    // The pointer's cell comes from dividing its window coordinates by the cell size.
    list.push_back(textDraw(cellName(plat::mouseX() / kCellPixels, plat::mouseY() / kCellPixels), kTextColumn,
                            kCellNameRow));
    return list;
}

// The first pass marks each pixel by whether the last draw covering it is a scaled picture, since
// later draws overwrite the mark. The second pass compares the frames. a is packed at 640 pixels
// per row, while b's rows lie pitchB bytes apart.
Agreement frameAgreement(const uint32_t* a, const uint32_t* b, int pitchB, int tolerance, const DrawList& list) {
    std::vector<uint8_t> scaledOnTop(640 * 480, 0);
    for (const Draw& d : list) {
        const bool scaled = d.kind == Draw::Picture && (d.w != d.frameW || d.h != d.frameH);
        const int w = d.kind == Draw::Text ? 8 * int(d.text.size()) : d.w;
        const int h = d.kind == Draw::Text ? 10 : d.h;
        for (int y = std::max(d.y, 0); y < std::min(d.y + h, 480); ++y)
            for (int x = std::max(d.x, 0); x < std::min(d.x + w, 640); ++x) scaledOnTop[size_t(y) * 640 + x] = scaled;
    }
    long compared[2] = {0, 0}, agree[2] = {0, 0};
    for (int y = 0; y < 480; ++y) {
        const uint32_t* rowB = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(b) + size_t(y) * pitchB);
        for (int x = 0; x < 640; ++x) {
            const int k = scaledOnTop[size_t(y) * 640 + x];
            const uint32_t p = a[size_t(y) * 640 + x], q = rowB[x];
            bool close = true;
            for (int shift = 0; shift < 24; shift += 8)
                close &= std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) <= tolerance;
            ++compared[k];
            agree[k] += close;
        }
    }
    Agreement r;
    // A class with no pixels counts as full agreement, so a frame without scaled pictures always
    // passes the scaled test.
    r.unscaled = compared[0] ? double(agree[0]) / double(compared[0]) : 1;
    r.scaled = compared[1] ? double(agree[1]) / double(compared[1]) : 1;
    return r;
}

void checkSameFrame(const std::string& what, const uint32_t* project, const uint32_t* bare, int barePitch,
                    const DrawList& list) {
    // Blending rounds a little differently on the two sides, and where a
    // scaled picture shows, smoothing differs at the edges of its pixels.
    const int tolerance = 8;
    const Agreement agree = frameAgreement(project, bare, barePitch, tolerance, list);
    const DrawCounts n = countDraws(list);
    std::printf("# %s: %d pictures, %d rectangles, %d texts (%d glyphs); pixels that agree: %.2f %%, %.1f %% where "
                "a scaled picture shows\n",
                what.c_str(), n.pictures, n.rects, n.texts, n.glyphs, agree.unscaled * 100, agree.scaled * 100);
    std::fflush(stdout);
    // Outside scaled pictures at least 99.9 % must agree; under them 75 % is enough.
    if (agree.unscaled < 0.999 || agree.scaled < 0.75)
        plat::raise(what + ": the project and the baseline do not show the same frame");
}

}  // namespace bench
