// Key hits, held keys, typed characters, forgetting, the close request and
// the mouse, fed through the scripted input queues.
#include "platform/input.h"
#include "support/harness.h"

using testing_support::HeadlessTest;
namespace pt = plat::test;

TEST_F(HeadlessTest, KeyHitsCountPressesAndTheQueryClearsThem) {
    pt::press(plat::KEY_W);
    pt::press(plat::KEY_W);
    pt::press(plat::KEY_W);
    pt::press(plat::KEY_A);
    EXPECT_EQ(plat::keyHits(plat::KEY_W), 3);
    EXPECT_EQ(plat::keyHits(plat::KEY_W), 0);
    EXPECT_EQ(plat::keyHits(plat::KEY_A), 1);  // other keys keep their own count
    EXPECT_EQ(plat::keyHits(plat::KEY_S), 0);
}

TEST_F(HeadlessTest, AHeldKeyCountsOnceUntilReleased) {
    pt::keyDown(plat::KEY_RIGHT);
    pt::keyDown(plat::KEY_RIGHT);  // key repeat while held
    EXPECT_EQ(plat::keyHits(plat::KEY_RIGHT), 1);
    pt::keyDown(plat::KEY_RIGHT);
    EXPECT_EQ(plat::keyHits(plat::KEY_RIGHT), 0);
    pt::keyUp(plat::KEY_RIGHT);
    pt::keyDown(plat::KEY_RIGHT);
    EXPECT_EQ(plat::keyHits(plat::KEY_RIGHT), 1);
}

TEST_F(HeadlessTest, KeysTypeTheirCharactersInOrder) {
    for (int code : {int(plat::KEY_A), int('7'), int(plat::KEY_SPACE), int(plat::KEY_ENTER), int(plat::KEY_ESCAPE),
                     int(plat::KEY_BACKSPACE), int(plat::KEY_TAB), int(plat::KEY_LEFT), int(plat::KEY_UP),
                     int(plat::KEY_RIGHT), int(plat::KEY_DOWN), int(plat::KEY_W)})
        pt::press(code);
    std::vector<int> typed;
    while (int c = plat::nextChar()) typed.push_back(c);
    // The cursor keys type nothing.
    EXPECT_EQ(typed, (std::vector<int>{'a', '7', ' ', 13, 27, 8, 9, 'w'}));
    EXPECT_EQ(plat::nextChar(), 0);
    // Typing leaves the key hits of the same keys in place.
    EXPECT_EQ(plat::keyHits(plat::KEY_ENTER), 1);
    EXPECT_EQ(plat::keyHits(plat::KEY_LEFT), 1);
}

TEST_F(HeadlessTest, ForgettingDropsHitsAndCharacters) {
    pt::press(plat::KEY_W);
    pt::press(plat::KEY_ENTER);
    pt::typeChar('x');
    plat::flushKeys();
    EXPECT_EQ(plat::keyHits(plat::KEY_W), 0);
    EXPECT_EQ(plat::keyHits(plat::KEY_ENTER), 0);
    EXPECT_EQ(plat::nextChar(), 0);
    // What comes after forgetting counts again.
    pt::press(plat::KEY_W);
    EXPECT_EQ(plat::keyHits(plat::KEY_W), 1);
    EXPECT_EQ(plat::nextChar(), 'w');
}

TEST_F(HeadlessTest, CloseRequestStaysPendingUntilAsked) {
    pt::requestClose();
    // Other queries, forgetting and presents leave it pending.
    pt::press(plat::KEY_W);
    EXPECT_EQ(plat::keyHits(plat::KEY_W), 1);
    EXPECT_EQ(plat::nextChar(), 'w');
    plat::flushKeys();
    plat::present();
    EXPECT_TRUE(plat::closeRequested());
    EXPECT_FALSE(plat::closeRequested());
}

TEST_F(HeadlessTest, EveryQueryHandlesPendingEventsFirst) {
    // A loop that only polls sees input that arrives while it polls.
    int pumps = 0;
    pt::setPumpHook([&] {
        if (++pumps == 3) pt::press(plat::KEY_ESCAPE);
    });
    int polls = 0;
    while (!plat::keyHits(plat::KEY_ESCAPE) && polls < 10) ++polls;
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(plat::nextChar(), 27);
}

TEST_F(HeadlessTest, MouseButtonsCountHitsApartAndThePositionFollows) {
    pt::moveMouse(123, 45);
    pt::click(1);
    pt::click(1);
    pt::mouseDown(2);
    pt::mouseDown(2);  // held: one hit
    EXPECT_EQ(plat::mouseX(), 123);
    EXPECT_EQ(plat::mouseY(), 45);
    EXPECT_EQ(plat::mouseHits(1), 2);
    EXPECT_EQ(plat::mouseHits(1), 0);
    EXPECT_EQ(plat::mouseHits(2), 1);
}

TEST_F(HeadlessTest, PointerCanBeHiddenAndShown) {
    plat::hidePointer();
    EXPECT_FALSE(plat::pointerVisible());
    plat::showPointer();
    EXPECT_TRUE(plat::pointerVisible());
}
