// The title picture, the title menu, the death screens and the success screen.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "game/deathscreen.h"
#include "game/screens.h"
#include "support/harness.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Pixel value of the selected menu item and of the success texts; redItem and the frame checks
// look for it.
constexpr uint32_t kRed = 0xFFFF0000u;
// Counted in captured frames so that a pixel-for-pixel match cannot pass on two frames that hold
// no text at all.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGrass = kColourGrass;
constexpr int kKeyShift = 16;  // a key that types no character

// Plays in a data tree of its own, made the working directory.
class ScreensTest : public HeadlessTest {
protected:
    // Order matters: the working directory moves into the fresh tree before any relative path is
    // written, so the map fixture and the later screen data land in this test's tree; karte is
    // then loaded from mapFile, which the tests expect to name map/map.png, the fixture just
    // written.
    void SetUp() override {
        HeadlessTest::SetUp();
        // Kept so TearDown can move back; otherwise later tests would resolve relative paths
        // inside this test's tree.
        oldCwd_ = fs::current_path().string();
        root = tempDir();
        fs::current_path(root);
        writeMapFixture("map/map.png", kColourSand);
        // The title is swapped for a small picture of known pixels, so the title-picture test can
        // tell what it drew at (0, 0).
        imgTitle = titlePicture();
        // The texts are checked by their pixels, so both fonts must draw
        // some; a small TrueType font stands in for the built-in one.
        const std::string ttf = shippedFont();
        gameFont = plat::loadFont(ttf, 32, true);
        defaultFont = plat::loadFont(ttf, 10, true);
        // A fatal failure here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(gameFont && defaultFont);
        player = std::make_unique<TPlayer>();
        karte = TKarte::loadPNG(mapFile);
    }
    void TearDown() override {
        fs::current_path(oldCwd_);
        HeadlessTest::TearDown();
    }

    // One 4 x 4 frame with every pixel the same, so any pixel it covers has one known value and
    // pixels beyond (3, 3) are untouched.
    static plat::PicturePtr titlePicture() {
        auto pic = std::make_shared<plat::Picture>();
        pic->width = pic->frameWidth = 4;
        pic->height = pic->frameHeight = 4;
        pic->pixels.assign(16, 0xFF0000FFu);
        return pic;
    }

    // Runs one step per present, in order; the last step repeats.
    void onPresents(std::vector<std::function<void()>> steps) {
        steps_ = std::move(steps);
        presents_ = 0;
        // The platform calls this at each present; presents_ picks the step, and the last step
        // repeats: with three steps, the fifth present runs steps_[2]. Callers pass at least one
        // step.
        plat::test::setPresentHook([this] {
            size_t i = presents_ < steps_.size() ? presents_ : steps_.size() - 1;
            ++presents_;
            steps_[i]();
        });
    }

    // The menu item drawn in red in the frame being presented, -1 if none.
    static int redItem() {
        // Item i is looked for in rows 200 + 40i to 239 + 40i, columns 200 to 479; item 2, for
        // example, covers rows 280 to 319. The first band holding a red pixel decides.
        for (int item = 0; item < 4; ++item)
            for (int y = 200 + 40 * item; y < 240 + 40 * item; ++y)
                for (int x = 200; x < 480; ++x)
                    if (plat::framePixel(x, y) == kRed) return item;
        return -1;
    }

    // Runs the menu and returns the red item of every presented frame; an
    // exit of the program is stored in exitCode.
    std::vector<int> runMenu(std::vector<std::function<void()>> keys) {
        // Each step records the red item before injecting its key, so seen[i] is the selection
        // shown at present i; n steps give n entries when the menu leaves on the last key.
        std::vector<int> seen;
        std::vector<std::function<void()>> steps;
        for (auto& k : keys)
            steps.push_back([&seen, k] {
                seen.push_back(redItem());
                k();
            });
        onPresents(steps);
        // Set before each run because an earlier run in the same test leaves another state behind.
        gameState = STATETITLEMENU;
        exitCode = runScreen(titleMenu);
        return seen;
    }

    // Runs a screen with the steps given to onPresents; the program's exit
    // code if the screen ended it, else kNoExit.
    static constexpr int kNoExit = -100;
    // A plat::ProcessExit thrown out of the screen carries the program's exit code and becomes the
    // return value; a screen that simply returns gives kNoExit.
    static int runScreen(void (*screen)()) {
        int code = kNoExit;
        try {
            screen();
        } catch (const plat::ProcessExit& e) {
            code = e.code;
        }
        // Cleared on both paths, so later presents in this or the next test do not run stale steps
        // that refer to destroyed locals.
        plat::test::setPresentHook(nullptr);
        return code;
    }

    // One hit of the key, seen by the screen at its next input poll.
    static std::function<void()> press(int code) {
        return [code] { plat::inject::press(code); };
    }
    // A present with no input, which keeps a screen looping one more frame.
    static std::function<void()> nothing() {
        return [] {};
    }

    std::string root;
    int exitCode = kNoExit;

private:
    std::string oldCwd_;
    // Shared between onPresents and its hook; presents_ counts presents since the last onPresents.
    std::vector<std::function<void()>> steps_;
    size_t presents_ = 0;
};

// ---------------------------------------------------------------- new game

TEST_F(ScreensTest, NewGameResetsTheNamedFieldsAndKeepsTheOthers) {
    // Every field is given a non-default value so the checks below tell the fields newGame resets
    // from those it keeps.
    player->hunger = 120;
    player->durst = 90;
    player->rotation = 270;
    for (int i = 0; i < 10; ++i) player->inventory[i] = i + 1;
    player->x = player->y = 20;
    player->chosen = 4;
    player->combine1 = HAMMER;
    player->combine1slot = 2;
    player->order = TPlayer::MOVEEAST;
    player->lastspawn = 4242;
    Tmessage::add("AAAARGH!", 3000);
    critterList.push_back(TCritter{});
    soundOn = 1;
    // newGame shows the title picture, which waits for a typed character; 'X' ends that wait at
    // the first present.
    onPresents({press('X')});

    newGame();

    EXPECT_EQ(gameState, STATETITLEMENU);
    EXPECT_EQ(player->hunger, 0);
    EXPECT_EQ(player->durst, 0);
    EXPECT_EQ(player->rotation, 0);
    for (int slot : player->inventory) EXPECT_EQ(slot, 0);
    EXPECT_EQ(player->x, 0);  // the start cell of an all-sand map
    EXPECT_EQ(player->y, 0);
    EXPECT_TRUE(critterList.empty());
    EXPECT_EQ(player->chosen, 4);
    EXPECT_EQ(player->combine1, HAMMER);
    EXPECT_EQ(player->combine1slot, 2);
    EXPECT_EQ(player->order, TPlayer::MOVEEAST);
    EXPECT_EQ(player->lastspawn, 4242);
    // The message added before newGame is still listed: the list is not emptied.
    EXPECT_EQ(messageList.size(), 1u);
    EXPECT_EQ(mapFile, "map/map.png");
    EXPECT_EQ(soundOn, 1);
}

TEST_F(ScreensTest, NewGameLoadsTheCurrentMapAndPutsTheCastawayOnTheDiagonal) {
    // Sea everywhere but (3, 3) and (5, 5).
    std::vector<uint32_t> px(64 * 64, kColourSea);
    // The index is y * 64 + x; water at (3, 3) still ends the diagonal search before the sand at
    // (5, 5) is reached.
    px[3 * 64 + 3] = kColourWater;
    px[5 * 64 + 5] = kColourSand;
    ASSERT_TRUE(plat::savePNG("map/map.png", 64, 64, px.data()));
    onPresents({press(plat::kKeyEnter)});
    newGame();
    // Sand at (5, 5) shows the picture written here was loaded, not the all-sand fixture from
    // SetUp.
    EXPECT_EQ(karte->at(5, 5, LAYERGROUND), TILESAND);
    EXPECT_EQ(player->x, 3);
    EXPECT_EQ(player->y, 3);
}

TEST_F(ScreensTest, NewGamePlacesTheCrittersWhileTheCastawayStandsWhereItDied) {
    // Died at (20, 30); the new game's start cell is (0, 0), yet the new
    // ape keeps out of column 20 and row 30.
    testing_support::writeFile("map/map.critter", "1\n0\n");
    player->x = 20;
    player->y = 30;
    // Read as x, y pairs: (20, 5) lies in the castaway's column and (7, 30) in its row, so only
    // the third pair (7, 5) is taken; rng.left() of 0 shows all six draws were used.
    rng.push({20, 5, 7, 30, 7, 5});
    onPresents({press(plat::kKeyEnter)});
    newGame();
    ASSERT_EQ(critterList.size(), 1u);
    EXPECT_EQ(critterList.front().x, 7);
    EXPECT_EQ(critterList.front().y, 5);
    EXPECT_EQ(rng.left(), 0u);
    // The castaway reaches the start cell only after the critters were placed around its old cell.
    EXPECT_EQ(player->x, 0);
    EXPECT_EQ(player->y, 0);
}

TEST_F(ScreensTest, TitlePictureWaitsForATypedCharacterAndForgetsTheKeysAfter) {
    plat::setColor(0, 255, 0);
    plat::drawRect(100, 100, 10, 10);  // the title loop never clears the frame
    plat::setColor(255, 255, 255);
    std::vector<uint32_t> topLeft, beside;
    auto look = [&] {
        topLeft.push_back(plat::framePixel(0, 0));
        beside.push_back(plat::framePixel(105, 105));
    };
    // Three presents: Up types nothing, a held Down types nothing, then 'A' types a character
    // while Left is hit in the same pass; the checks below show that Left hit and any queued
    // character are dropped.
    onPresents({[&] { look(); plat::inject::press(plat::kKeyUp); },
                [&] { look(); plat::inject::keyDown(plat::kKeyDown); },
                [&] { look(); plat::inject::press('A'); plat::inject::press(plat::kKeyLeft); }});

    const uint64_t before = plat::presentCount();
    newGame();

    EXPECT_EQ(plat::presentCount() - before, 3u) << "cursor keys type nothing; the letter ends the wait";
    ASSERT_EQ(topLeft.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The top-left pixel holds the title picture's value, while (105, 105) still holds the
        // square drawn before, since the 4 x 4 picture covers only the corner.
        EXPECT_EQ(topLeft[i], 0xFF0000FFu);
        EXPECT_EQ(beside[i], 0xFF00FF00u);
    }
    EXPECT_EQ(plat::keyHits(plat::kKeyLeft), 0);
    EXPECT_EQ(plat::nextChar(), 0);
}

TEST_F(ScreensTest, ACharacterStillQueuedEndsTheTitlePictureAfterOnePresent) {
    // The queued Enter counts as a typed character, so the wait ends at the first present.
    plat::inject::press(plat::kKeyEnter);  // as after Enter on a death screen
    const uint64_t before = plat::presentCount();
    newGame();
    EXPECT_EQ(plat::presentCount() - before, 1u);
    EXPECT_EQ(gameState, STATETITLEMENU);
}

// ---------------------------------------------------------------- title menu

TEST_F(ScreensTest, MenuStartsOnTheFirstItemAndSpaceStartsPlay) {
    // Space at the first present; seen of {0} shows item 0 red on entry.
    auto seen = runMenu({press(plat::kKeySpace)});
    EXPECT_EQ(seen, std::vector<int>({0}));
    EXPECT_EQ(gameState, STATEPLAY);
    // The menu draws with gameFont; after play starts the current font is defaultFont again.
    EXPECT_EQ(plat::currentFont(), defaultFont);
}

TEST_F(ScreensTest, MenuSelectionWrapsBothWays) {
    struct Case {
        std::vector<int> keys;
        std::vector<int> seen;  // the red item of each frame
    };
    // Up from item 0 wraps to 3 and Down from 3 wraps to 0; W and S act as Up and Down, so 0, 3,
    // 2, 3, 0. Each list has one entry more than its keys: the frame where Enter is pressed.
    const std::vector<Case> cases = {
        {{plat::kKeyUp, plat::kKeyDown}, {0, 3, 0}},
        {{plat::kKeyW, plat::kKeyW, plat::kKeyS, plat::kKeyS}, {0, 3, 2, 3, 0}},
        {{plat::kKeyDown, plat::kKeyDown, plat::kKeyDown, plat::kKeyDown}, {0, 1, 2, 3, 0}},
    };
    for (const auto& c : cases) {
        std::vector<std::function<void()>> keys;
        for (int k : c.keys) keys.push_back(press(k));
        keys.push_back(press(plat::kKeyEnter));  // leaves on item 0 in every case
        gameState = STATETITLEMENU;
        auto seen = runMenu(keys);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(gameState, STATEPLAY);
    }
}

TEST_F(ScreensTest, DrawsTheFourItemsInWhiteWithTheSelectedOneRed) {
    std::vector<uint32_t> frame;
    runMenu({[&] {
        // The whole 640 x 480 frame is copied at the first present, before Enter, then redrawn by
        // hand with the expected colours, font and positions and compared pixel for pixel.
        frame.assign(plat::framePixels(), plat::framePixels() + 640 * 480);
        plat::inject::press(plat::kKeyEnter);
    }});
    plat::clearFrame();
    plat::setFont(gameFont);
    const std::pair<const char*, int> items[] = {
        {"SPIEL STARTEN", 208}, {"KARTE WAEHLEN", 208}, {"LIESMICH.TXT", 212}, {"ENDE", 244}};
    for (int i = 0; i < 4; ++i) {
        if (i == 0) plat::setColor(255, 0, 0);
        else plat::setColor(255, 255, 255);
        plat::drawText(items[i].first, items[i].second, 200 + 40 * i);
    }
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), plat::framePixels()));
    // Without white pixels an empty frame would equal an empty redraw.
    EXPECT_NE(std::count(frame.begin(), frame.end(), kWhite), 0);
}

TEST_F(ScreensTest, UpAndDownInOnePassKeepTheSelectionAndPlayTheSoundTwice) {
    writeSilentWav("Sfx/chose.wav");
    writeSilentWav("Sfx/confirm.wav");
    sndChose = plat::loadSound("Sfx/chose.wav");
    sndConfirm = plat::loadSound("Sfx/confirm.wav");
    soundOn = 1;
    // Up and Down in one pass move the selection away and back to item 0, yet each move plays the
    // choice sound: two chose events, then confirm for Enter.
    auto seen = runMenu({[] {
                             plat::inject::press(plat::kKeyUp);
                             plat::inject::press(plat::kKeyDown);
                         },
                         press(plat::kKeyEnter)});
    EXPECT_EQ(seen, std::vector<int>({0, 0}));
    const auto& ev = plat::test::soundEvents();
    ASSERT_EQ(ev.size(), 3u);
    // rfind with position 0 is a prefix test on the event line.
    EXPECT_EQ(ev[0].rfind("play Sfx/chose.wav", 0), 0u);
    EXPECT_EQ(ev[1].rfind("play Sfx/chose.wav", 0), 0u);
    EXPECT_EQ(ev[2].rfind("play Sfx/confirm.wav", 0), 0u);
}

TEST_F(ScreensTest, MenuSoundsFollowTheSoundSwitch) {
    writeSilentWav("Sfx/chose.wav");
    sndChose = plat::loadSound("Sfx/chose.wav");
    // With soundOn at 0 no sound event is recorded, though sndChose is loaded.
    soundOn = 0;
    runMenu({press(plat::kKeyDown), press(plat::kKeyUp), press(plat::kKeyEnter)});
    EXPECT_TRUE(plat::test::soundEvents().empty());
}

TEST_F(ScreensTest, EndItemAndEscapeEndTheProgramWithCodeZero) {
    struct Case {
        const char* name;
        std::vector<std::function<void()>> keys;
    };
    // Up from item 0 wraps to ENDE; in the third case Escape still ends the program although Enter
    // was injected in the same pass.
    std::vector<Case> cases = {
        {"ENDE", {press(plat::kKeyUp), press(plat::kKeyEnter)}},
        {"Escape", {press(plat::kKeyEscape)}},
        {"Escape in the pass of a choice", {[] {
             plat::inject::press(plat::kKeyEnter);
             plat::inject::press(plat::kKeyEscape);
         }}},
    };
    for (auto& c : cases) {
        // Reset for each case, so a case that returns without an exit is not hidden by the
        // previous case's 0.
        exitCode = kNoExit;
        runMenu(c.keys);
        EXPECT_EQ(exitCode, 0) << c.name;
    }
}

// ------------------------------------------------ stand-in helper programs

// Puts programs written as shell scripts at the front of PATH for one test.
class StandIns {
public:
    // The folder is put first in PATH so that programs looked up by name find these scripts before
    // any installed ones; the destructor puts the old PATH back.
    StandIns() : dir_(tempDir() + "/bin") {
        fs::create_directories(dir_);
        const char* p = std::getenv("PATH");
        oldPath_ = p ? p : "";
        setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
    }
    ~StandIns() { setenv("PATH", oldPath_.c_str(), 1); }
    // A program that writes its arguments, one a line, to NAME.args, prints
    // the file NAME.answer when there is one, and exits with `code`.
    void add(const std::string& name, int code = 0) {
        // The script writes NAME.part and renames it to NAME.args, so a reader polling for
        // NAME.args never sees a half-written list.
        const std::string path = dir_ + "/" + name;
        writeFile(path,
                  "#!/bin/sh\n"
                  "d=$(dirname \"$0\")\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/" + name + ".part\"\n"
                  "mv \"$d/" + name + ".part\" \"$d/" + name + ".args\"\n"
                  "[ -f \"$d/" + name + ".answer\" ] && cat \"$d/" + name + ".answer\"\n"
                  "exit " + std::to_string(code) + "\n");
        // Read, write and execute for the owner only, enough for the script to be run.
        fs::permissions(path, fs::perms::owner_all);
    }
    void answer(const std::string& name, const std::string& text) { writeFile(dir_ + "/" + name + ".answer", text); }
    std::string argsPath(const std::string& name) const { return dir_ + "/" + name + ".args"; }
    // Splits on newlines and drops text after the last one; the script ends every argument with a
    // newline, so the text after the last newline is always empty.
    std::vector<std::string> args(const std::string& name) const {
        std::vector<std::string> lines;
        std::string all = readFile(argsPath(name)), line;
        for (char ch : all) {
            if (ch == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += ch;
            }
        }
        return lines;
    }

private:
    std::string dir_;
    std::string oldPath_;
};

// A data tree whose absolute path holds blanks and shell characters.
class MenuProgramsTest : public ScreensTest {
protected:
    // The tree sits under a path with blanks, ;, $(), & and quotes; if any program got that path
    // through a shell, $(touch x) would create x in the working directory, which tests check for.
    void SetUp() override {
        ScreensTest::SetUp();
        odd = root + "/dir with blanks;$(touch x)&'q'";
        fs::create_directories(odd);
        fs::current_path(odd);
        // Reread so root is the absolute path as the system reports it, as the program would see
        // it.
        root = fs::current_path().string();
        // Written again because relative paths now resolve inside odd.
        writeMapFixture("map/map.png", kColourSand);
        writeFile("data/liesmich.txt", "Lies mich.\n");
    }
    // Chooses the map item with Enter, then leaves the menu with Escape if
    // it is still open.
    std::vector<int> chooseMapItem() {
        // Down selects item 1, Enter opens the dialog; when a map is accepted the menu ends at the
        // Enter present and the Escape step never runs.
        return runMenu({press(plat::kKeyDown), press(plat::kKeyEnter), press(plat::kKeyEscape)});
    }
    std::string odd;
    StandIns bin;
};

TEST_F(MenuProgramsTest, ChosenMapInAnotherLetterCaseBecomesTheLowerCasedPicturePath) {
    writeMapFixture("karten/insel.png", kGrass);
    // Folder and files on disk in other letter cases than the lower-cased name.
    fs::rename("karten/insel.png", "karten/Insel.PNG");
    fs::rename("karten/insel.map", "karten/Insel.MAP");
    fs::rename("karten", "Karten");
    bin.add("zenity");
    bin.answer("zenity", root + "/Karten/Insel.MAP\n");

    auto seen = chooseMapItem();

    EXPECT_EQ(exitCode, kNoExit) << "the menu was left, not the program";
    EXPECT_EQ(gameState, STATENEWGAME);
    // The whole chosen path is lower-cased and its .map ending replaced by .png.
    EXPECT_EQ(mapFile, lowerCase(root) + "/karten/insel.png");
    EXPECT_EQ(seen, std::vector<int>({0, 1}));
    const auto args = bin.args("zenity");
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[1], "--title=Select .map File:");
    // args[3] must hold the whole path, blanks and shell characters included.
    EXPECT_EQ(args[3], "--filename=" + root + "/map/") << "one argument despite blanks and ;$()&'";
    EXPECT_FALSE(fs::exists("x")) << "no shell ran the path";

    // The next pass: a new game on the chosen map, then the menu on item 0.
    onPresents({press(plat::kKeyEnter)});
    newGame();
    // Grass at (10, 10) shows the chosen picture was loaded, not the sand fixture.
    EXPECT_EQ(karte->at(10, 10, LAYERGROUND), TILEGRASS);
    seen = runMenu({press(plat::kKeyEscape)});
    // The menu opens on item 0 again, not on the item chosen before.
    EXPECT_EQ(seen, std::vector<int>({0}));
}

TEST_F(MenuProgramsTest, CancelledDialogKeepsTheMapAndTheMenu) {
    // Exit code 1 with no answer stands for a cancelled dialog.
    bin.add("zenity", 1);
    ::testing::internal::CaptureStderr();
    // nothing() gives one frame after the dialog, so item 1 is seen three times before Escape.
    auto seen = runMenu({press(plat::kKeyDown), press(plat::kKeyEnter), nothing(), press(plat::kKeyEscape)});
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, 0) << "left by the Escape after the dialog";
    EXPECT_EQ(mapFile, "map/map.png");
    EXPECT_EQ(seen, std::vector<int>({0, 1, 1, 1})) << "the item stays selected";
    // A cancel writes nothing to standard error.
    EXPECT_EQ(err, "");
}

TEST_F(MenuProgramsTest, UnplayableMapIsRefusedWithTheReasonOnStandardError) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no critter file", [] { fs::remove("other/b.critter"); }, "other/b.critter not found."},
        {"no object map file", [] { fs::remove("other/b.map"); }, "other/b.map not found."},
        {"no picture", [] { fs::remove("other/b.png"); }, "other/b.png cannot be loaded"},
        {"picture of the wrong size", [] { writeSolidPNG("other/b.png", 32, 64, kGrass); }, "64 x 64"},
        {"not a picture", [] { writeFile("other/b.png", "no picture"); }, "other/b.png cannot be loaded"},
        {"object map file one byte short", [] { writeFile("other/b.map", std::string(kObjectMapBytes - 1, '\0')); },
         "other/b.map holds 4095 of 4096 bytes: Error reading from stream\n"},
        {"empty object map file", [] { writeFile("other/b.map", ""); },
         "other/b.map holds 0 of 4096 bytes: Error reading from stream\n"},
    };
    bin.add("zenity");
    for (const auto& c : cases) {
        // Rewritten for each case, so one case's spoiled file does not carry into the next.
        writeMapFixture("other/b.png", kGrass);
        c.spoil();
        bin.answer("zenity", root + "/other/b.map\n");
        exitCode = kNoExit;
        ::testing::internal::CaptureStderr();
        auto seen = chooseMapItem();
        std::string err = ::testing::internal::GetCapturedStderr();
        // Exit code 0 from the later Escape shows the menu stayed open after the refusal.
        EXPECT_EQ(exitCode, 0) << c.name << ": still in the menu for the Escape";
        EXPECT_EQ(mapFile, "map/map.png") << c.name;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(err.back(), '\n') << c.name;
    }
}

TEST_F(MenuProgramsTest, FullScreenBecomesAWindowForTheDialogAndComesBack) {
    // The menu runs once from full screen at depth 32 and once from a window at depth 0.
    for (int depth : {32, 0}) {
        plat::openDisplay(640, 480, depth, 60);
        plat::hidePointer();
        bin.add("zenity", 1);
        std::vector<int> depthsDuringDialog;
        std::vector<bool> pointerDuringDialog;
        plat::test::setPumpHook([&] {
            if (fs::exists(bin.argsPath("zenity"))) {
                depthsDuringDialog.push_back(plat::displayDepth());
                pointerDuringDialog.push_back(plat::pointerVisible());
            }
        });
        // Starts as Mask so a stale value cannot pass the Alpha check below.
        plat::BlendMode blendAfter = plat::BlendMode::Mask;
        plat::FontPtr fontAfter;
        runMenu({press(plat::kKeyDown), press(plat::kKeyEnter), [&] {
                     blendAfter = plat::blend();
                     fontAfter = plat::currentFont();
                     plat::inject::press(plat::kKeyEscape);
                 }});
        plat::test::setPumpHook(nullptr);
        // Removed so the hook of the next round waits for that round's dialog.
        fs::remove(bin.argsPath("zenity"));
        ASSERT_FALSE(depthsDuringDialog.empty());
        EXPECT_EQ(depthsDuringDialog.front(), 0) << "from depth " << depth;
        EXPECT_TRUE(pointerDuringDialog.front());
        EXPECT_EQ(plat::displayDepth(), depth);
        EXPECT_EQ(blendAfter, plat::BlendMode::Alpha);
        EXPECT_EQ(fontAfter, gameFont);
        // After the dialog the old depth, the Alpha blend, gameFont and the hidden pointer are all
        // back.
        EXPECT_FALSE(plat::pointerVisible());
    }
}

TEST_F(MenuProgramsTest, ReadMeGoesToTheViewerAsOneArgumentAndTheMenuStays) {
    bin.add("xdg-open");
    // Down twice selects item 2; the menu stays on it through the extra frame and the Escape.
    auto seen = runMenu({press(plat::kKeyDown), press(plat::kKeyDown), press(plat::kKeyEnter), nothing(),
                         press(plat::kKeyEscape)});
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(seen, std::vector<int>({0, 1, 2, 2, 2}));
    // The viewer runs on its own: wait until it has written its arguments.
    EXPECT_TRUE(waitUntil([&] { return fs::exists(bin.argsPath("xdg-open")); })) << "the viewer never ran";
    // Exactly one argument: the absolute read-me path under the odd folder.
    EXPECT_EQ(bin.args("xdg-open"), std::vector<std::string>({root + "/data/liesmich.txt"}));
    EXPECT_FALSE(fs::exists("x")) << "no shell ran the path";
}

// ---------------------------------------------------------------- death screen

class DeathScreenTest : public ScreensTest {
protected:
    // Runs the death screen; `keys` are pressed one per input query once the
    // screen waits.
    void run(int state, std::vector<std::vector<int>> keys) {
        // The first present copies the frame and injects an Enter that the screen must drop before
        // waiting. Input poll 1 gets no keys, poll n from 2 gets keys[n - 2], and each poll
        // records gameState. query and keys are captured by reference, so both hooks are cleared
        // before run returns.
        gameState = state;
        size_t query = 0;
        plat::test::setPresentHook([&] {
            frame.assign(plat::framePixels(), plat::framePixels() + 640 * 480);
            plat::inject::press(plat::kKeyEnter);  // forgotten before the wait
            plat::test::setPumpHook([&] {
                ++query;
                stateWhileWaiting = gameState;
                if (query >= 2 && query - 2 < keys.size())
                    for (int k : keys[query - 2]) plat::inject::press(k);
            });
        });
        showDeathScreen(state);
        plat::test::setPumpHook(nullptr);
        plat::test::setPresentHook(nullptr);
    }
    std::vector<uint32_t> frame;
    int stateWhileWaiting = 0;
};

TEST_F(DeathScreenTest, DrawsTheTextsOfEachState) {
    struct Case {
        int state;
        const char* first;
        int x;
    };
    const Case cases[] = {
        {STATEDEADHUNGER, "Du verlierst Dein Leben als Folge deiner Unterernaehrung.", 92},
        {STATEDEADTHIRST, "Vollig ausgemergelt faellst Du zu Boden. Du bist tot.", 108},
        {STATEDEADWARAN, "Der Waran reisst Dich in Stuecke. Schreiend blutest Du Dein Leben in den Sand.", 8},
    };
    for (const auto& c : cases) {
        // The frame is filled first; matching a cleared redraw shows the screen clears it.
        plat::setColor(0, 255, 0);
        plat::drawRect(0, 0, 640, 480);  // cleared first
        plat::setColor(255, 255, 255);
        // The expected redraw below uses this font as well, since the font stays set.
        plat::setFont(defaultFont);  // what the play view's drawing leaves
        run(c.state, {{plat::kKeyEnter}});
        EXPECT_NE(std::count(frame.begin(), frame.end(), kWhite), 0);
        plat::clearFrame();
        plat::drawText(c.first, c.x, 220);
        plat::drawText("Enter um es erneut zu versuchen.", 192, 230);
        plat::drawText("Escape beendet das Spiel.", 220, 240);
        plat::drawText("Mehr Glueck beim naechsten Schiffbruch!", 164, 250);
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), plat::framePixels())) << c.state;
        // Enter leads to a new game.
        EXPECT_EQ(gameState, STATENEWGAME);
    }
}

TEST_F(DeathScreenTest, WaitsForEnterOrEscapeAndIgnoresOtherKeys) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> keys;
        int state;
    };
    const std::vector<Case> cases = {
        {"Enter", {{plat::kKeySpace}, {'A'}, {plat::kKeyUp}, {plat::kKeyEnter}}, STATENEWGAME},
        {"Escape", {{plat::kKeySpace}, {'Q'}, {plat::kKeyLeft}, {plat::kKeyEscape}}, STATEQUIT},
        {"Enter and Escape together", {{plat::kKeyEscape, plat::kKeyEnter}}, STATENEWGAME},
    };
    for (const auto& c : cases) {
        // Enter and Escape in one poll give a new game: Enter wins.
        run(STATEDEADTHIRST, c.keys);
        EXPECT_EQ(gameState, c.state) << c.name;
        EXPECT_EQ(stateWhileWaiting, STATEDEADTHIRST) << c.name << ": the other keys kept it waiting";
    }
}

// ---------------------------------------------------------------- success screen

class SuccessTest : public ScreensTest {
protected:
    // Runs the success screen; keys[i] is pressed at present i + 1.
    int run(std::vector<std::function<void()>> keys) {
        // The clamp in onPresents repeats the last step, so an empty step is added; otherwise the
        // last key would be pressed again at every later present.
        keys.push_back(nothing());
        onPresents(keys);
        return runScreen(showSuccess);
    }
};

TEST_F(SuccessTest, EndsOnlyOnATypedCharacter) {
    // Enter, Escape and Space count as typed characters like 'A'. 'B' is queued before the screen
    // opens and is ignored; Up, Left and a held Shift type nothing, so the fourth present ends the
    // screen with exit code 0.
    for (int key : {int(plat::kKeyEnter), int(plat::kKeyEscape), int(plat::kKeySpace), int('A')}) {
        const uint64_t before = plat::presentCount();
        plat::inject::press('B');  // before the screen opened: does not count
        EXPECT_EQ(run({press(plat::kKeyUp), press(plat::kKeyLeft), [] { plat::inject::keyDown(kKeyShift); },
                       press(key)}),
                  0)
            << key;
        EXPECT_EQ(plat::presentCount() - before, 4u) << key;
        // The character queue is empty afterwards.
        EXPECT_EQ(plat::nextChar(), 0);
    }
}

TEST_F(SuccessTest, DrawsItsRedTextsOverWhatTheFrameHolds) {
    plat::clearFrame();
    plat::setColor(0, 255, 0);
    // The square drawn before must survive: the screen does not clear the frame.
    plat::drawRect(0, 0, 50, 50);
    std::vector<uint32_t> frame;
    run({[&] {
        frame.assign(plat::framePixels(), plat::framePixels() + 640 * 480);
        plat::inject::press(plat::kKeyEnter);
    }});
    plat::clearFrame();
    plat::setColor(0, 255, 0);
    plat::drawRect(0, 0, 50, 50);
    plat::setColor(255, 0, 0);
    plat::setFont(gameFont);
    // The heading uses gameFont, the four lines defaultFont, all in red.
    plat::drawText("ERFOLG!", 242, 200);
    plat::setFont(defaultFont);
    plat::drawText("Du setzt die Segel, nachdem Du", 200, 260);
    plat::drawText("die Vorraete auf dem Floss verstaut hast.", 156, 270);
    plat::drawText("Ein letztes mal blickst Du zurueck -", 176, 280);
    plat::drawText("Deine Reise zurueck ins Leben hat nun begonnen.", 132, 290);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), plat::framePixels()));
    EXPECT_NE(std::count(frame.begin(), frame.end(), kRed), 0);
}

TEST_F(SuccessTest, PlaysTheTuneWhateverTheSoundSwitchSays) {
    soundOn = 0;
    // The platform decodes by content; a WAV body stands in for the tune here.
    writeSilentWav("sfx/winningtheme.ogg");
    EXPECT_EQ(run({press(plat::kKeySpace)}), 0);
    const auto& ev = plat::test::soundEvents();
    ASSERT_EQ(ev.size(), 1u);
    // soundOn is 0, yet the tune plays once.
    EXPECT_EQ(ev[0].rfind("play sfx/winningtheme.ogg ", 0), 0u);
}

TEST_F(SuccessTest, AMissingOrBrokenTunePlaysNothingAndTheScreenStillWorks) {
    for (const char* body : {"", "OggS but nothing that decodes as Vorbis"}) {
        fs::remove("sfx/winningtheme.ogg");
        // An empty body leaves the file removed; the other body is written but does not decode.
        if (*body) writeFile("sfx/winningtheme.ogg", body);
        plat::test::clearSoundEvents();
        EXPECT_EQ(run({press('A')}), 0) << body;
        // No sound event, yet the screen still ends with code 0.
        EXPECT_TRUE(plat::test::soundEvents().empty()) << body;
    }
}

}  // namespace
