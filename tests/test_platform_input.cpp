// Key hits, held keys, typed characters, forgetting, the close request and
// the mouse, fed through the queues of injected input.
#include "platform/input.h"
#include "support/harness.h"

using testing_support::HeadlessTest;

TEST_F(HeadlessTest, KeyHitsCountPressesAndTheQueryClearsThem) {
    plat::inject::press(plat::kKeyW);
    plat::inject::press(plat::kKeyW);
    plat::inject::press(plat::kKeyW);
    plat::inject::press(plat::kKeyA);
    EXPECT_EQ(plat::keyHits(plat::kKeyW), 3);
    EXPECT_EQ(plat::keyHits(plat::kKeyW), 0);
    EXPECT_EQ(plat::keyHits(plat::kKeyA), 1);  // other keys keep their own count
    EXPECT_EQ(plat::keyHits(plat::kKeyS), 0);
}

TEST_F(HeadlessTest, AHeldKeyCountsOnceUntilReleased) {
    plat::inject::keyDown(plat::kKeyRight);
    plat::inject::keyDown(plat::kKeyRight);  // key repeat while held
    EXPECT_EQ(plat::keyHits(plat::kKeyRight), 1);
    plat::inject::keyDown(plat::kKeyRight);
    EXPECT_EQ(plat::keyHits(plat::kKeyRight), 0);
    plat::inject::keyUp(plat::kKeyRight);
    plat::inject::keyDown(plat::kKeyRight);
    EXPECT_EQ(plat::keyHits(plat::kKeyRight), 1);
}

TEST_F(HeadlessTest, KeysTypeTheirCharactersInOrder) {
    for (int code : {int(plat::kKeyA), int('7'), int(plat::kKeySpace), int(plat::kKeyEnter), int(plat::kKeyEscape),
                     int(plat::kKeyBackspace), int(plat::kKeyTab), int(plat::kKeyLeft), int(plat::kKeyUp),
                     int(plat::kKeyRight), int(plat::kKeyDown), int(plat::kKeyW)})
        plat::inject::press(code);
    std::vector<int> typed;
    while (int c = plat::nextChar()) typed.push_back(c);
    // The cursor keys type nothing.
    EXPECT_EQ(typed, (std::vector<int>{'a', '7', ' ', 13, 27, 8, 9, 'w'}));
    EXPECT_EQ(plat::nextChar(), 0);
    // Typing leaves the key hits of the same keys in place.
    EXPECT_EQ(plat::keyHits(plat::kKeyEnter), 1);
    EXPECT_EQ(plat::keyHits(plat::kKeyLeft), 1);
}

TEST_F(HeadlessTest, ForgettingDropsHitsAndCharacters) {
    plat::inject::press(plat::kKeyW);
    plat::inject::press(plat::kKeyEnter);
    plat::inject::typeChar('x');
    plat::flushKeys();
    EXPECT_EQ(plat::keyHits(plat::kKeyW), 0);
    EXPECT_EQ(plat::keyHits(plat::kKeyEnter), 0);
    EXPECT_EQ(plat::nextChar(), 0);
    // What comes after forgetting counts again.
    plat::inject::press(plat::kKeyW);
    EXPECT_EQ(plat::keyHits(plat::kKeyW), 1);
    EXPECT_EQ(plat::nextChar(), 'w');
}

TEST_F(HeadlessTest, CloseRequestStaysPendingUntilAsked) {
    plat::inject::requestClose();
    // Other queries, forgetting and presents leave it pending.
    plat::inject::press(plat::kKeyW);
    EXPECT_EQ(plat::keyHits(plat::kKeyW), 1);
    EXPECT_EQ(plat::nextChar(), 'w');
    plat::flushKeys();
    plat::present();
    EXPECT_TRUE(plat::closeRequested());
    EXPECT_FALSE(plat::closeRequested());
}

TEST_F(HeadlessTest, EveryQueryHandlesPendingEventsFirst) {
    // A loop that only polls sees input that arrives while it polls.
    int pumps = 0;
    plat::test::setPumpHook([&] {
        if (++pumps == 3) plat::inject::press(plat::kKeyEscape);
    });
    int polls = 0;
    while (!plat::keyHits(plat::kKeyEscape) && polls < 10) ++polls;
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(plat::nextChar(), 27);
}

TEST_F(HeadlessTest, MouseButtonsCountHitsApartAndThePositionFollows) {
    plat::inject::moveMouse(123, 45);
    plat::inject::click(1);
    plat::inject::click(1);
    plat::test::mouseDown(2);
    plat::test::mouseDown(2);  // held: one hit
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
