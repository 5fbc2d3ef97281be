// The input step: play keys, death tests and the three choice states.
#include "player_fixtures.h"

using player_fixtures::CastawayTest;
using plat::inject::press;

namespace {

// ---- play ---------------------------------------------------------------------

struct DeathCase {
    // The hunger and thirst a castaway starts with, and the gameState expected after one In().
    int hunger, durst, state;
};

class DeathTest : public CastawayTest, public ::testing::WithParamInterface<DeathCase> {};

// Thresholds are strict: 300 hunger and 180 thirst still play, while 301 or 181 kill. With both
// over, the thirst death is the one that stays, so thirst is tested after hunger.
TEST_P(DeathTest, StrictThresholdsThirstTestedLast) {
    const DeathCase c = GetParam();
    player->hunger = c.hunger;
    player->durst = c.durst;
    player->In();
    EXPECT_EQ(gameState, c.state);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, DeathTest,
                         ::testing::Values(DeathCase{300, 180, STATEPLAY}, DeathCase{301, 0, STATEDEADHUNGER},
                                           DeathCase{0, 181, STATEDEADTHIRST},
                                           DeathCase{301, 181, STATEDEADTHIRST}),
                         [](const auto& i) {
                             // Each case gets a distinct name built from its values, e.g.
                             // "hunger301thirst181". The four value pairs differ, so gtest's names
                             // stay unique.
                             return "hunger" + std::to_string(i.param.hunger) + "thirst" + std::to_string(i.param.durst);
                         });

// Hunger 301 kills in this frame, yet the order still carries the D and Space bits, so keys are
// read in the same pass as the death test.
TEST_F(CastawayTest, KeysStillCountInTheFrameOfADeath) {
    player->hunger = 301;
    press(plat::kKeyD);
    press(plat::kKeySpace);
    player->In();
    EXPECT_EQ(gameState, STATEDEADHUNGER);
    EXPECT_EQ(player->order, TPlayer::MOVEEAST | TPlayer::DOACTIONTAKE);
}

// Durst 181 would kill, but Escape in the same frame still ends in STATEQUIT.
TEST_F(CastawayTest, EscapeWinsOverADeathOfTheSameFrame) {
    player->durst = 181;
    press(plat::kKeyEscape);
    player->In();
    EXPECT_EQ(gameState, STATEQUIT);
}

// Values far above both thresholds leave each choice state as it was, so the death test runs only
// in play.
TEST_F(CastawayTest, NoDeathTestWhileAChoiceIsOpen) {
    player->hunger = 400;
    player->durst = 400;
    for (int state : {STATECHOOSEUSE, STATECHOOSECOMBINE, STATECHOOSEDROP}) {
        gameState = state;
        player->In();
        EXPECT_EQ(gameState, state);
    }
}

// Both hooks inject Escape on every pump and every present, so the death screen sees the key
// whichever of those calls it waits on. They are cleared before the next state sets them again.
TEST_F(CastawayTest, DeathStatesRunTheDeathScreen) {
    for (int state : {STATEDEADHUNGER, STATEDEADTHIRST, STATEDEADWARAN}) {
        plat::test::setPumpHook([] { press(plat::kKeyEscape); });
        plat::test::setPresentHook([] { press(plat::kKeyEscape); });
        gameState = state;
        player->In();
        plat::test::setPumpHook(nullptr);
        plat::test::setPresentHook(nullptr);
        EXPECT_EQ(gameState, STATEQUIT) << state;
    }
}

// A play frame resets both picks to 0 and their slots to -1; -1 marks no slot because slot 0 is a
// real one.
TEST_F(CastawayTest, PlayFrameClearsThePicks) {
    player->combine1 = 4;
    player->combine1slot = 2;
    player->combine2 = 6;
    player->combine2slot = 3;
    player->In();
    EXPECT_EQ(player->combine1, 0);
    EXPECT_EQ(player->combine1slot, -1);
    EXPECT_EQ(player->combine2, 0);
    EXPECT_EQ(player->combine2slot, -1);
}

// A key code, the order bit it should set, and the facing in degrees it should leave.
struct KeyCase {
    int key, bit, facing;
};

class MovementKey : public CastawayTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MovementKey, SetsItsBitAndFacing) {
    const KeyCase c = GetParam();
    player->rotation = 45;  // none of the four facings
    press(c.key);
    player->In();
    EXPECT_EQ(player->order, c.bit);
    EXPECT_EQ(player->rotation, c.facing);
}

// An all-sea map with one sand cell at (30, 30), the start cell (the choice test below finds y at
// 30). Each neighbour is sea, so every key turns the castaway but gives no step order.
TEST_P(MovementKey, TurnsButDoesNotStepTowardsSea) {
    const KeyCase c = GetParam();
    makeMap(TILESEA);
    ground(30, 30, TILESAND);
    press(c.key);
    player->In();
    EXPECT_EQ(player->order, TPlayer::NOORDER);
    EXPECT_EQ(player->rotation, c.facing);
}

// W/S/A/D and the arrows map in pairs to the same bit; facings run clockwise: north 0, east 90,
// south 180, west 270.
INSTANTIATE_TEST_SUITE_P(
    Keys, MovementKey,
    ::testing::Values(KeyCase{plat::kKeyW, TPlayer::MOVENORTH, 0}, KeyCase{plat::kKeyS, TPlayer::MOVESOUTH, 180},
                      KeyCase{plat::kKeyA, TPlayer::MOVEWEST, 270}, KeyCase{plat::kKeyD, TPlayer::MOVEEAST, 90},
                      KeyCase{plat::kKeyUp, TPlayer::MOVENORTH, 0},
                      KeyCase{plat::kKeyDown, TPlayer::MOVESOUTH, 180},
                      KeyCase{plat::kKeyLeft, TPlayer::MOVEWEST, 270},
                      KeyCase{plat::kKeyRight, TPlayer::MOVEEAST, 90}),
    [](const auto& i) { return "key" + std::to_string(i.param.key); });

// At (0, 0), both north and west lead off the map: no order, no move, and the facing is still
// updated, to 270 from Left.
TEST_F(CastawayTest, NoStepOffTheMapEdge) {
    player->SetPos(0, 0);
    press(plat::kKeyW);
    press(plat::kKeyLeft);
    frame();
    EXPECT_EQ(player->order, TPlayer::NOORDER);
    EXPECT_EQ(player->x, 0);
    EXPECT_EQ(player->y, 0);
    EXPECT_EQ(player->rotation, 270);
}

// Both directions set their bits, but the facing is decided by the key read last in the input's
// own order, not by press order: Right gives 90.
TEST_F(CastawayTest, FacingIsThatOfTheLastKeyInTheTable) {
    press(plat::kKeyRight);
    press(plat::kKeyW);  // W is asked first, Right last
    player->In();
    EXPECT_EQ(player->order, TPlayer::MOVENORTH | TPlayer::MOVEEAST);
    EXPECT_EQ(player->rotation, 90);
}

// Holding S steps only once over two frames (30 to 31); stepping again needs a fresh press, so
// steps follow key hits, not the held state.
TEST_F(CastawayTest, AHeldKeyStepsOnce) {
    plat::inject::keyDown(plat::kKeyS);
    frame();
    frame();
    EXPECT_EQ(player->y, 31);
    plat::inject::keyUp(plat::kKeyS);
    press(plat::kKeyS);
    frame();
    EXPECT_EQ(player->y, 32);
}

// The position is clamped into 0..63 on each axis: x 70 becomes 63, y -3 becomes 0.
TEST_F(CastawayTest, PlayClampsACastawayOffTheMap) {
    player->x = 70;
    player->y = -3;
    player->In();
    EXPECT_EQ(player->x, 63);
    EXPECT_EQ(player->y, 0);
}

// Each action key sets its own bit, all four can arrive in one frame, and none of them leaves play
// in that frame.
TEST_F(CastawayTest, ActionKeysGiveTheirOrders) {
    press(plat::kKeySpace);
    press(plat::kKeyEnter);
    press(plat::kKeyC);
    press(plat::kKeyF);
    player->In();
    EXPECT_EQ(player->order, TPlayer::DOACTIONTAKE | TPlayer::DOACTIONUSE | TPlayer::DOACTIONCOMBINE |
                                 TPlayer::DOACTIONDROP);
    EXPECT_EQ(gameState, STATEPLAY);
}

// The order is cleared at the start of In() in any state, even one that gives no orders.
TEST_F(CastawayTest, EveryFrameStartsWithoutOrders) {
    player->order = TPlayer::DOACTIONTAKE;
    gameState = STATETITLEMENU;
    player->In();
    EXPECT_EQ(player->order, TPlayer::NOORDER);
}

// ---- choice states --------------------------------------------------------------

class ChoiceTest : public CastawayTest {
protected:
    // Sound on and a chose.wav loaded, so each cursor click can be counted through its plays.
    void SetUp() override {
        CastawayTest::SetUp();
        soundOn = 1;
        sndChose = player_fixtures::tinySound("chose.wav");
    }
    int clicks() const { return player_fixtures::playsOf("chose.wav"); }
    // One frame of the choice state with the cursor on slot 4 and both keys hit.
    void twoKeysInOneFrame(int state, int key1, int key2) {
        gameState = state;
        player->chosen = 4;
        press(key1);
        press(key2);
        player->In();
    }
};

// Ten slots, 0..9: left from 0 wraps to 9 and right from 9 wraps to 0. Four moves in each of three
// states give 12 clicks, one per move.
TEST_F(ChoiceTest, CursorWrapsBothWays) {
    for (int state : {STATECHOOSEUSE, STATECHOOSECOMBINE, STATECHOOSEDROP}) {
        gameState = state;
        player->chosen = 0;
        press(plat::kKeyA);
        player->In();
        EXPECT_EQ(player->chosen, 9);
        press(plat::kKeyRight);
        player->In();
        EXPECT_EQ(player->chosen, 0);
        press(plat::kKeyLeft);
        player->In();
        EXPECT_EQ(player->chosen, 9);
        press(plat::kKeyD);
        player->In();
        EXPECT_EQ(player->chosen, 0);
        EXPECT_EQ(gameState, state);
    }
    EXPECT_EQ(clicks(), 12);
}

// Left then right from slot 4: 4 - 1 + 1 = 4, and each move still plays a click.
TEST_F(ChoiceTest, LeftAndRightInOneFrameCancelWithTwoClicks) {
    twoKeysInOneFrame(STATECHOOSEUSE, plat::kKeyA, plat::kKeyD);
    EXPECT_EQ(player->chosen, 4);
    EXPECT_EQ(clicks(), 2);
}

// A and Left both mean left, but only one of them is read per frame: 4 becomes 3. Left's hit stays
// pending and moves the cursor to 2 on the next In().
TEST_F(ChoiceTest, AAndLeftInOneFrameMoveOnceAndLeftWaits) {
    twoKeysInOneFrame(STATECHOOSEDROP, plat::kKeyA, plat::kKeyLeft);
    EXPECT_EQ(player->chosen, 3);
    player->In();  // Left was not asked in the first frame
    EXPECT_EQ(player->chosen, 2);
}

// A choice state and the run bit that Enter on a filled slot should give.
struct PickCase {
    int state, runBit;
};

class PickOne : public ChoiceTest, public ::testing::WithParamInterface<PickCase> {};

// Enter on slot 2 holding AXT goes back to play with the run bit and records the pick and its
// slot. The Space hit stays unread (count 1) for a later step, and no click plays.
TEST_P(PickOne, EnterOnAFilledSlotRunsAndKeepsOtherHits) {
    const PickCase c = GetParam();
    gameState = c.state;
    player->inventory[2] = AXT;
    player->chosen = 2;
    press(plat::kKeyEnter);
    press(plat::kKeySpace);
    player->In();
    EXPECT_EQ(gameState, STATEPLAY);
    EXPECT_EQ(player->order, c.runBit);
    EXPECT_EQ(player->combine1, AXT);
    EXPECT_EQ(player->combine1slot, 2);
    EXPECT_EQ(plat::keyHits(plat::kKeySpace), 1);
    EXPECT_EQ(clicks(), 0);
}

// Enter on empty slot 5 goes back to play with no order and no pick, drops the Space hit, and
// queues no message.
TEST_P(PickOne, EnterOnAnEmptySlotReturnsEmptyHanded) {
    const PickCase c = GetParam();
    gameState = c.state;
    player->chosen = 5;
    press(plat::kKeyEnter);
    press(plat::kKeySpace);
    player->In();
    EXPECT_EQ(gameState, STATEPLAY);
    EXPECT_EQ(player->order, TPlayer::NOORDER);
    EXPECT_EQ(player->combine1, 0);
    EXPECT_EQ(plat::keyHits(plat::kKeySpace), 0);
    EXPECT_TRUE(messageList.empty());
    EXPECT_EQ(clicks(), 0);
}

// Escape wins over Enter in the same frame: play again, with no order and no pick, though slot 0
// holds AXT.
TEST_P(PickOne, EscapeForgetsAnEnterOfTheSameFrame) {
    const PickCase c = GetParam();
    gameState = c.state;
    player->inventory[0] = AXT;
    press(plat::kKeyEscape);
    press(plat::kKeyEnter);
    player->In();
    EXPECT_EQ(gameState, STATEPLAY);
    EXPECT_EQ(player->order, TPlayer::NOORDER);
    EXPECT_EQ(player->combine1, 0);
}

// Use and drop share these tests; combine has its own, because it needs two picks.
INSTANTIATE_TEST_SUITE_P(UseAndDrop, PickOne,
                         ::testing::Values(PickCase{STATECHOOSEUSE, TPlayer::DOACTIONUSERUN},
                                           PickCase{STATECHOOSEDROP, TPlayer::DOACTIONDROPRUN}),
                         [](const auto& i) { return i.param.state == STATECHOOSEUSE ? "use" : "drop"; });

// The first Enter stores the pick and stays in the choice. Enter on the same slot, or on empty
// slot 5, changes nothing. Slot 7 completes it: the combine run bit, both picks set, and every
// pending hit, Space included, dropped.
TEST_F(ChoiceTest, CombineNeedsTwoDifferentFilledSlots) {
    gameState = STATECHOOSECOMBINE;
    player->inventory[3] = FEUERSTEIN;
    player->inventory[7] = FEUERSTEIN;  // the same kind twice is allowed
    player->chosen = 3;
    press(plat::kKeyEnter);
    player->In();
    EXPECT_EQ(player->combine1, FEUERSTEIN);
    EXPECT_EQ(player->combine1slot, 3);
    EXPECT_EQ(gameState, STATECHOOSECOMBINE);
    press(plat::kKeyEnter);  // the same slot again: nothing
    player->In();
    EXPECT_EQ(player->combine2slot, -1);
    EXPECT_EQ(gameState, STATECHOOSECOMBINE);
    player->chosen = 5;  // empty: nothing
    press(plat::kKeyEnter);
    player->In();
    EXPECT_EQ(player->combine2slot, -1);
    player->chosen = 7;
    press(plat::kKeyEnter);
    press(plat::kKeySpace);
    player->In();
    EXPECT_EQ(gameState, STATEPLAY);
    EXPECT_EQ(player->order, TPlayer::DOACTIONCOMBINERUN);
    EXPECT_EQ(player->combine1slot, 3);
    EXPECT_EQ(player->combine2, FEUERSTEIN);
    EXPECT_EQ(player->combine2slot, 7);
    EXPECT_EQ(plat::keyHits(plat::kKeySpace), 0);  // the second pick forgets all hits
}

// After a first pick, Escape or C in the same frame as Enter leaves to play, resets the first pick
// to 0/-1 and gives no order. Each pass refills the inventory and starts afresh.
TEST_F(ChoiceTest, EscapeOrCDropsTheFirstPick) {
    for (int key : {plat::kKeyEscape, plat::kKeyC}) {
        gameState = STATECHOOSECOMBINE;
        player->inventory[1] = HAMMER;
        player->inventory[2] = STEINBROCKEN;
        player->chosen = 1;
        press(plat::kKeyEnter);
        player->In();
        ASSERT_EQ(player->combine1slot, 1);
        player->chosen = 2;
        press(key);
        press(plat::kKeyEnter);
        player->In();
        EXPECT_EQ(gameState, STATEPLAY);
        EXPECT_EQ(player->combine1, 0);
        EXPECT_EQ(player->combine1slot, -1);
        EXPECT_EQ(player->order, TPlayer::NOORDER);
    }
}

// Enter on every one of the ten empty slots neither picks nor leaves; only C (or Escape) ends the
// choice.
TEST_F(ChoiceTest, CombineWithAnEmptyInventoryOnlyLeavesByEscapeOrC) {
    gameState = STATECHOOSECOMBINE;
    for (int slot = 0; slot < 10; ++slot) {
        player->chosen = slot;
        press(plat::kKeyEnter);
        player->In();
        EXPECT_EQ(gameState, STATECHOOSECOMBINE);
    }
    EXPECT_EQ(player->combine1, 0);
    press(plat::kKeyC);
    player->In();
    EXPECT_EQ(gameState, STATEPLAY);
}

// In a choice state W moves nothing (y stays 30), but a negative durst is still raised to 0.
TEST_F(ChoiceTest, NoStepInAChoiceStateButTheThirstFloorHolds) {
    gameState = STATECHOOSEUSE;
    player->durst = -20;
    press(plat::kKeyW);
    frame();
    EXPECT_EQ(player->y, 30);
    EXPECT_EQ(player->durst, 0);
}

// Escape, a play frame and opening another choice all leave the cursor on slot 6; nothing resets
// it.
TEST_F(ChoiceTest, CursorKeepsItsSlotBetweenChoices) {
    gameState = STATECHOOSEDROP;
    player->chosen = 6;
    press(plat::kKeyEscape);
    player->In();
    player->In();  // a play frame
    gameState = STATECHOOSEUSE;
    player->In();
    EXPECT_EQ(player->chosen, 6);
}

}  // namespace
