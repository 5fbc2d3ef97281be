// Timed messages: lifetime, removal while the list is walked, line positions.
#include <algorithm>
#include <vector>

#include "game/screens.h"
#include "player_fixtures.h"

using testing_support::HeadlessTest;

namespace {

using player_fixtures::PlacedText;
using player_fixtures::textPixels;
using player_fixtures::whitePixels;

// Copies each message's text in list order, so tests can check both the order and any duplicates.
std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const Tmessage& m : messageList) out.push_back(m.txt);
    return out;
}

// Counts log lines equal to "message deleted"; the tests expect one such line for each message
// that Update removes.
int deletions() {
    const auto& log = plat::debugLogLines();
    return int(std::count(log.begin(), log.end(), std::string("message deleted")));
}

class MessageTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // The clock is fixed at 5000 so each message's start is known: add stamps it from the
        // clock (5000, then 5007 after advancing 7).
        plat::useManualClock(5000);
    }
    void pass() {
        plat::clearFrame();
        Tmessage::Update();
        Tmessage::Render();
    }
};

TEST_F(MessageTest, AddStampsTheClockAndAppends) {
    Tmessage::add("Eins", 500);
    plat::advanceClock(7);
    Tmessage::add("Zwei", 3000);
    ASSERT_EQ(messageList.size(), 2u);
    EXPECT_EQ(messageList.front().start, 5000);
    EXPECT_EQ(messageList.back().txt, "Zwei");
    EXPECT_EQ(messageList.back().duration, 3000);
    EXPECT_EQ(messageList.back().start, 5007);
}

// Started at 5000 with duration 1000: at 6000 the elapsed 1000 does not exceed the duration, so
// the message stays; at 6001 the elapsed time exceeds it, so it is removed.
TEST_F(MessageTest, LivesThroughItsLastMillisecond) {
    Tmessage::add("Hammer genommen", 1000);
    plat::useManualClock(6000);
    Tmessage::Update();
    EXPECT_EQ(messageList.size(), 1u);
    EXPECT_EQ(deletions(), 0);
    plat::useManualClock(6001);
    Tmessage::Update();
    EXPECT_TRUE(messageList.empty());
    EXPECT_EQ(deletions(), 1);
}

// pass runs Update before Render on a cleared frame, so at 6001 the message is gone before drawing
// and no white pixel is left.
TEST_F(MessageTest, AnExpiredMessageIsNotDrawnInItsLastPass) {
    const auto line = textPixels({{"Hammer genommen", 0, 0}}, 0, 10);
    Tmessage::add("Hammer genommen", 1000);
    plat::useManualClock(6000);
    pass();
    EXPECT_EQ(whitePixels(0, 10), line);
    plat::useManualClock(6001);
    pass();
    EXPECT_TRUE(whitePixels(0, 10).empty());
}

// Lines are 10 pixels apart; after 101 ms only "Erste" (duration 100) has expired, and the two
// lines left move up by one slot.
TEST_F(MessageTest, LinesMoveUpWhenOneIsRemoved) {
    const auto three = textPixels({{"Erste", 0, 0}, {"Zweite", 0, 10}, {"Dritte", 0, 20}}, 0, 40);
    const auto two = textPixels({{"Zweite", 0, 0}, {"Dritte", 0, 10}}, 0, 40);
    Tmessage::add("Erste", 100);
    Tmessage::add("Zweite", 5000);
    Tmessage::add("Dritte", 5000);
    pass();
    EXPECT_EQ(whitePixels(0, 40), three);
    plat::advanceClock(101);
    pass();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Zweite", "Dritte"}));
    EXPECT_EQ(whitePixels(0, 40), two);
}

// At 1001 ms the two adjacent 500s and the 1000 have expired and "neu" (2000) has not, so removal
// during the walk must not skip a neighbour.
TEST_F(MessageTest, OneUpdateRemovesNeighboursThatExpired) {
    Tmessage::add("alt", 500);
    Tmessage::add("alt", 500);
    Tmessage::add("neu", 2000);
    Tmessage::add("alt", 1000);
    plat::advanceClock(1001);
    Tmessage::Update();
    EXPECT_EQ(texts(), std::vector<std::string>{"neu"});
    EXPECT_EQ(deletions(), 3);
}

TEST_F(MessageTest, TheSameTextTwiceGivesTwoLines) {
    const auto lines = textPixels({{"Doppelt", 0, 0}, {"Doppelt", 0, 10}}, 0, 30);
    Tmessage::add("Doppelt", 1000);
    Tmessage::add("Doppelt", 1000);
    pass();
    EXPECT_EQ(whitePixels(0, 30), lines);
}

TEST_F(MessageTest, ManyMessagesRunBelowTheDisplayWithoutHarm) {
    const auto last = textPixels({{"Zeile", 0, 470}}, 470, 480);  // the 48th line
    for (int i = 0; i < 60; ++i) Tmessage::add("Zeile", 1000);
    pass();
    EXPECT_EQ(messageList.size(), 60u);
    EXPECT_EQ(whitePixels(470, 480), last);
}

TEST_F(MessageTest, ANewGameKeepsTheMessages) {
    Tmessage::add("bleibt", 1000);
    player = std::make_unique<TPlayer>();
    player_fixtures::runNewGameOnASandIsland();
    EXPECT_EQ(texts(), std::vector<std::string>{"bleibt"});
}

}  // namespace
