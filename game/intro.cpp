#include "game/intro.h"

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/picture.h"
#include "platform/sound.h"
#include "platform/system.h"

namespace {

constexpr int kIntroPictures = 22;
constexpr int kBlinkDelay = 50, kTypeDelay = 55, kLoadDelay = 50;
constexpr int kBlinkPasses = 25, kTypedPictures = 17, kLoadPasses = 250;

// What the intro brings along; released when playIntro returns. A file that
// is missing is left out rather than ending the game. Of the pictures only
// whether each file was there and sound when the intro began is kept: each
// is read when it comes on the screen, so that however large the 22 files
// are, no more than one of them is held at a time.
struct IntroMedia {
    std::vector<bool> pictures;
    plat::SoundPtr typing, loading;
};

std::string introPicturePath(int i) { return "Gfx/C64intro/bearbeitet/" + std::to_string(i) + ".png"; }

bool checkIntroPicture(int i) {
    const bool there = plat::checkPicture(introPicturePath(i));
    if (!there) plat::debugLog("Intro picture " + introPicturePath(i) + " could not be loaded; it is left out.");
    return there;
}

plat::SoundPtr loadIntroSound(const std::string& path) {
    plat::SoundPtr sound = plat::loadSound(path);
    if (!sound) plat::debugLog("Intro sound " + path + " could not be loaded; it is left out.");
    return sound;
}

IntroMedia loadIntroMedia() {
    IntroMedia media;
    for (int i = 0; i < kIntroPictures; ++i) media.pictures.push_back(checkIntroPicture(i));
    media.typing = loadIntroSound("Sfx/tasta.wav");
    media.loading = loadIntroSound("Sfx/c64load.wav");
    return media;
}

// Picture i, read from its file and decoded; the file's bytes go once it is
// decoded. Null, with a debug-log line, when it cannot be read (the file
// changed since the intro began) or decoded.
plat::PicturePtr readIntroPicture(int i) {
    const plat::EncodedPicturePtr file = plat::readPicture(introPicturePath(i));
    plat::PicturePtr picture = file ? plat::decodePicture(*file) : nullptr;
    if (!picture)
        plat::debugLog("Intro picture " + introPicturePath(i) + (file ? " is broken" : " could not be loaded") +
                       "; it is left out.");
    return picture;
}

// The running state of the intro: the pass counter of the current phase,
// the skip flag, which Escape sets once for the rest of the run, and the one
// picture decoded, the one on the screen.
struct IntroRun {
    explicit IntroRun(const IntroMedia& m) : media(m) {}
    const IntroMedia& media;
    int t = 0;
    bool skip = false;
    int shownNumber = -1;
    plat::PicturePtr shown;

    const plat::PicturePtr& picture(int i) {
        if (i != shownNumber) {
            shownNumber = i;
            shown = nullptr;  // freed before the next one is read
            if (media.pictures[size_t(i)]) shown = readIntroPicture(i);
        }
        return shown;
    }

    // Draws picture i from the top-left corner, presents, waits, counts the
    // pass and looks for Escape.
    void pass(int i, int delay) {
        plat::drawPicture(picture(i), 0, 0);
        plat::present();
        plat::sleepMs(delay);
        ++t;
        if (plat::keyHits(plat::kKeyEscape) > 0) skip = true;
    }
};

// A missing sound plays nothing and so has no channel to stop.
int startSound(const plat::SoundPtr& sound) { return sound ? plat::playSound(sound) : -1; }

// The cursor blinks: on for five passes, off for five.
void blinkPhase(IntroRun& run) {
    run.t = 0;
    int picture = 0;
    do {
        if (run.t % 5 == 0) picture = 1 - picture;
        run.pass(picture, kBlinkDelay);
    } while (run.t < kBlinkPasses && !run.skip);
}

// The typed command appears, one picture every three passes.
void typingPhase(IntroRun& run) {
    const int channel = startSound(run.media.typing);
    run.t = 0;
    int k = 0;
    do {
        run.pass(k, kTypeDelay);
        if (run.t % 3 == 0) ++k;
    } while (k < kTypedPictures && !run.skip);
    plat::stopChannel(channel);
}

void loadingPhase(IntroRun& run) {
    const int channel = startSound(run.media.loading);
    run.t = 0;
    int picture = 18;
    do {
        if (run.t == 20) picture = 19;
        else if (run.t == 200) picture = 20;
        else if (run.t == 225) picture = 21;
        run.pass(picture, kLoadDelay);
    } while (run.t < kLoadPasses && !run.skip);
    plat::stopChannel(channel);
}

}  // namespace

void playIntro() {
    plat::hidePointer();
    const IntroMedia media = loadIntroMedia();
    plat::sleepMs(50);
    IntroRun run(media);
    blinkPhase(run);
    typingPhase(run);
    loadingPhase(run);
    // Nothing typed during the intro may end the title picture.
    plat::flushKeys();
}
