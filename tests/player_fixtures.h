// Small in-memory fixtures shared by the castaway's tests: solid pictures,
// a tiny WAV for the effect sounds, and a castaway on a sand island.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/screens.h"
#include "platform/font.h"
#include "platform/picture.h"
#include "support/harness.h"

namespace player_fixtures {

// A strip of `frames` frames of w x h, frame f filled with colour(f) (ARGB).
inline plat::PicturePtr stripPicture(int w, int h, int frames, const std::function<uint32_t(int)>& colour) {
    auto pic = std::make_shared<plat::Picture>();
    pic->width = w * frames;
    pic->height = h;
    pic->frameWidth = w;
    pic->frameHeight = h;
    pic->frameCount = frames;
    pic->centreHandle = true;
    pic->pixels.resize(size_t(pic->width) * h);
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pic->pixels[size_t(y) * pic->width + f * w + x] = colour(f);
    return pic;
}

inline plat::PicturePtr solidPicture(int w, int h, uint32_t argb) {
    return stripPicture(w, h, 1, [argb](int) { return argb; });
}

// A short silent mono 16-bit WAV, so that plays show up in the sound events.
inline plat::SoundPtr tinySound(const std::string& name) {
    auto le = [](std::string& s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    const uint32_t samples = 16, dataBytes = samples * 2;
    std::string w = "RIFF";
    le(w, 36 + dataBytes, 4);
    w += "WAVEfmt ";
    le(w, 16, 4);
    le(w, 1, 2);      // PCM
    le(w, 1, 2);      // mono
    le(w, 8000, 4);   // rate
    le(w, 16000, 4);  // bytes per second
    le(w, 2, 2);      // block align
    le(w, 16, 2);     // bits
    w += "data";
    le(w, dataBytes, 4);
    w.append(dataBytes, '\0');
    const std::string path = testing_support::tempDir() + "/" + name;
    testing_support::writeFile(path, w);
    return plat::loadSound(path);
}

// How many sound events play the sound loaded from a path ending in `name`.
inline int playsOf(const std::string& name) {
    int n = 0;
    for (const std::string& e : plat::test::soundEvents())
        if (e.rfind("play ", 0) == 0 && e.find("/" + name + " ") != std::string::npos) ++n;
    return n;
}

// The white pixels of rows y0 .. y1 - 1, as y * 640 + x.
inline std::vector<int> whitePixels(int y0, int y1) {
    std::vector<int> out;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < plat::displayWidth(); ++x)
            if (plat::framePixel(x, y) == 0xFFFFFFFFu) out.push_back(y * 640 + x);
    return out;
}

struct PlacedText {
    std::string text;
    int x, y;
};
// What the given texts alone draw in white into rows y0 .. y1 - 1, in the
// built-in font at alpha 1; the frame is cleared before and after.
inline std::vector<int> textPixels(const std::vector<PlacedText>& texts, int y0, int y1) {
    plat::clearFrame();
    for (const PlacedText& t : texts) plat::drawText(t.text, t.x, t.y);
    std::vector<int> out = whitePixels(y0, y1);
    plat::clearFrame();
    return out;
}

// Writes a sand island without objects or critters and runs a new game on
// it, typing a character whenever the title picture waits.
inline void runNewGameOnASandIsland() {
    const std::string dir = testing_support::tempDir();
    std::vector<uint32_t> sand(64 * 64, kColourSand);
    ASSERT_TRUE(plat::savePNG(dir + "/isle.png", 64, 64, sand.data()));
    testing_support::writeFile(dir + "/isle.map", std::string(64 * 64, '\0'));
    testing_support::writeFile(dir + "/isle.critter", "0\n0\n");
    mapFile = dir + "/isle.png";
    gameState = STATENEWGAME;
    plat::test::setPumpHook([] { plat::inject::typeChar('x'); });
    newGame();
    plat::test::setPumpHook(nullptr);
}

// The castaway on a 64 x 64 sand island, in play.
class CastawayTest : public testing_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        makeMap(TILESAND);
        player->SetPos(30, 30);
        gameState = STATEPLAY;
    }
    void ground(int x, int y, int kind) { karte->at(x, y, LAYERGROUND) = kind; }
    void object(int x, int y, int kind) { karte->at(x, y, LAYEROBJECT) = kind; }
    int objectAt(int x, int y) const { return karte->at(x, y, LAYEROBJECT); }
    // The input and step half of a main-loop pass.
    void frame() {
        player->In();
        player->move();
    }
};

}  // namespace player_fixtures
