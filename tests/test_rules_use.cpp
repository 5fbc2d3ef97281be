// Using an object on the castaway's cell, and eating.
#include "rules_fixture.h"

using namespace rules_test;

namespace {
// A rest counts as over only when more than 10000 ms separate the stamp from this clock.
constexpr int kClock = 100000;  // the harness's manual clock
}

class UseTest : public RulesTest {
protected:
    // Writes stamp into LAYERTIMER, which the hammer rules read as the start of the object's rest.
    // With the clock at kClock, the default 0 leaves any rest long over.
    void standOn(int object, int stamp = 0) {
        cell(LAYEROBJECT) = object;
        cell(LAYERTIMER) = stamp;
    }
    // The hammer rules leave player->combine1 and combine1slot on the used item. The ore, saw and
    // food rules reset them to 0 and -1.
    bool pickKept(int kind, int slot) const {
        return player->combine1 == kind && player->combine1slot == slot;
    }
};

TEST_F(UseTest, ConfirmSoundPlaysEvenWhenNothingHappens) {
    give({TREIBHOLZ, EISENERZ});
    standOn(PALME);
    // Driftwood and ore have no rule for a palm, so both uses only play confirm.
    use(0);
    use(1);
    EXPECT_EQ(inv()[0], TREIBHOLZ);
    EXPECT_EQ(inv()[1], EISENERZ);
    EXPECT_EQ(cell(LAYEROBJECT), PALME);
    EXPECT_TRUE(messageList.empty());
    EXPECT_EQ(sounds(), (Strings{"confirm", "confirm"}));
    EXPECT_TRUE(pickKept(EISENERZ, 1));  // no rule acted, so the pick stays
}

// ---- the hammer on a palm -------------------------------------------------------

TEST_F(UseTest, HammerOnPalmWithNoFreeNeighbourDoesNothingWhenRollAndCoolDownPass) {
    give({AXT, HAMMER});
    standOn(PALME);
    // With every neighbour taken there is nowhere for a coconut to fall.
    fillNeighbours(STEINBROCKEN);
    // 59 passes and stamp 0 is long past, so the rule reaches the neighbour scan, finds no room
    // and ends without a message or a stamp.
    rng.push({59});
    use(1);
    EXPECT_TRUE(messageList.empty());
    EXPECT_EQ(cell(LAYERTIMER), 0);
    EXPECT_EQ(rng.asked(), std::vector<int>{100});  // no neighbour roll
    EXPECT_TRUE(pickKept(HAMMER, 1));
    EXPECT_EQ(inv()[1], HAMMER);
}

TEST_F(UseTest, HammerOnPalmFailsFromRollSixty) {
    give({HAMMER});
    standOn(PALME);
    fillNeighbours(STEINBROCKEN);
    // Roll 60 fails: the failure message appears and the palm is not stamped.
    rng.push({60});
    use(0);
    EXPECT_EQ(texts(), Strings{"Das war wohl leider nix."});
    EXPECT_EQ(durations(), std::vector<int>{1000});
    EXPECT_EQ(cell(LAYERTIMER), 0);
}

TEST_F(UseTest, HammerOnPalmCoolDownRunsForTenSecondsInclusive) {
    give({HAMMER});
    // Stamped exactly 10000 ms ago, the palm is still resting, so even roll 1 gives the same
    // failure message as a bad roll.
    standOn(PALME, kClock - 10000);
    fillNeighbours(STEINBROCKEN);
    rng.push({1});
    use(0);
    EXPECT_EQ(texts(), Strings{"Das war wohl leider nix."});
    EXPECT_EQ(cell(LAYERTIMER), kClock - 10000);
    // The palm's roll comes before the cool-down test, so it is drawn on
    // every use, also while the palm rests.
    EXPECT_EQ(rng.asked(), std::vector<int>{100});
    EXPECT_EQ(rng.left(), 0u);

    messageList.clear();
    cell(LAYERTIMER) = kClock - 10001;  // over: the scan runs and finds no room
    rng.push({1});
    use(0);
    // Past the rest, the full neighbours leave no room, and that outcome shows nothing.
    EXPECT_TRUE(messageList.empty());
}

TEST_F(UseTest, HammerOnPalmDropsACoconutAndStampsThePalm) {
    give({HAMMER});
    // A stamp 10001 ms back means the rest has just run out.
    standOn(PALME, kClock - 10001);
    rng.push({59, 50, 29});  // own roll; (9, 9) refuses, (9, 10) takes it
    use(0);
    EXPECT_EQ(cellAt(kX - 1, kY, LAYEROBJECT), KOKOSNUSS);
    EXPECT_EQ(cellAt(kX - 1, kY - 1, LAYEROBJECT), 0);
    // The falling coconut restamps the palm with the current clock, which starts its next rest.
    EXPECT_EQ(cell(LAYERTIMER), kClock);
    EXPECT_EQ(texts(), Strings{"Hey, da kommt ne Kokosnuss runter!"});
    EXPECT_EQ(durations(), std::vector<int>{1000});
    EXPECT_TRUE(pickKept(HAMMER, 0));
}

// ---- the hammer on a stone, a bush, anything else ----------------------------------

class HammerOnStone : public UseTest, public ::testing::WithParamInterface<StoneRoll> {};

TEST_P(HammerOnStone, RollDecidesAndOnlyAStoneThatStaysIsStamped) {
    give({HAMMER});
    standOn(STEINBROCKEN);  // never stamped: the cool-down is over
    rng.push({GetParam().roll});
    use(0);
    EXPECT_EQ(cell(LAYEROBJECT), GetParam().becomes);
    // A stone that stays is stamped with the clock; a stone that turns into something else leaves
    // LAYERTIMER at its 0 here.
    EXPECT_EQ(cell(LAYERTIMER), GetParam().becomes == STEINBROCKEN ? kClock : 0);
    EXPECT_EQ(texts(), Strings{GetParam().text});
    EXPECT_EQ(durations(), std::vector<int>{1000});
    EXPECT_TRUE(pickKept(HAMMER, 0));
}

INSTANTIATE_TEST_SUITE_P(, HammerOnStone, ::testing::ValuesIn(kStoneRolls), rollName);

TEST_F(UseTest, HammerOnStoneDuringItsCoolDownDoesNothingAndDrawsNoRoll) {
    give({HAMMER});
    // Stamped exactly 10000 ms ago, the stone is still resting. Unlike the palm, it tests the rest
    // before drawing, so no roll is taken, yet confirm still plays.
    standOn(STEINBROCKEN, kClock - 10000);
    use(0);
    EXPECT_EQ(cell(LAYEROBJECT), STEINBROCKEN);
    EXPECT_TRUE(messageList.empty());
    EXPECT_TRUE(rng.asked().empty());
    EXPECT_EQ(sounds(), Strings{"confirm"});

    // One ms later the rest is over and roll 30 turns the stone into SCHIEFER.
    cell(LAYERTIMER) = kClock - 10001;
    rng.push({30});
    use(0);
    EXPECT_EQ(cell(LAYEROBJECT), SCHIEFER);
}

TEST_F(UseTest, StoneThatStayedAStoneRestsTenSeconds) {
    give({HAMMER});
    standOn(STEINBROCKEN);
    // Roll 80 keeps the stone and stamps it at kClock.
    rng.push({80});
    use(0);
    plat::advanceClock(5000);
    use(0);  // nothing at all
    EXPECT_EQ(messageList.size(), 1u);
    // Now 5000 + 5001 = 10001 ms have passed since the stamp, so the rest is over and roll 1
    // removes the stone.
    plat::advanceClock(5001);
    rng.push({1});
    use(0);
    EXPECT_EQ(cell(LAYEROBJECT), 0);
}

TEST_F(UseTest, HammerRustlesABushAndIgnoresOtherObjects) {
    give({HAMMER});
    standOn(BEERENSTRAUCH);
    // A bush only rustles: a 500 ms message and no roll.
    use(0);
    EXPECT_EQ(texts(), Strings{"*RASCHEL*"});
    EXPECT_EQ(durations(), std::vector<int>{500});
    // int() gives the list one element type. None of these objects reacts to the hammer or draws a
    // roll.
    for (int other : {0, int(FEUERSTELLE), int(TREIBHOLZ), int(FLOSSROHLING)}) {
        standOn(other);
        use(0);
        EXPECT_EQ(cell(LAYEROBJECT), other);
    }
    EXPECT_EQ(messageList.size(), 1u);
    EXPECT_TRUE(rng.asked().empty());
    EXPECT_EQ(inv()[0], HAMMER);
}

// ---- fireplace, saw ---------------------------------------------------------------

TEST_F(UseTest, OreMeltsOnAFireplaceOnly) {
    give({BEEREN, EISENERZ});
    standOn(FEUERSTELLE);
    // The ore in slot 1 becomes EISEN in the same slot; the fireplace stays and the pick is reset.
    use(1);
    EXPECT_EQ(inv()[1], EISEN);
    EXPECT_EQ(cell(LAYEROBJECT), FEUERSTELLE);
    EXPECT_EQ(texts(), Strings{"Es schmilzt! Das gibt einen guten Rohling."});
    EXPECT_EQ(durations(), std::vector<int>{1000});
    EXPECT_EQ(player->combine1, 0);
    EXPECT_EQ(player->combine1slot, -1);
}

TEST_F(UseTest, SawTurnsAPalmIntoAPlankAndStays) {
    give({SAEGE});
    standOn(PALME, 4242);
    // The palm becomes PLANKE, the 4242 stamp is left as it was, and the saw is kept with no
    // message shown.
    use(0);
    EXPECT_EQ(cell(LAYEROBJECT), PLANKE);
    EXPECT_EQ(cell(LAYERTIMER), 4242);
    EXPECT_EQ(inv()[0], SAEGE);
    EXPECT_EQ(player->combine1, 0);
    EXPECT_EQ(player->combine1slot, -1);
    EXPECT_TRUE(messageList.empty());
}

TEST_F(UseTest, MeatOnAFireplaceIsRoastedNotEatenAndTheRoastThenBurns) {
    player->hunger = 100;
    give({FLEISCH});
    standOn(FEUERSTELLE);
    // On a fireplace FLEISCH is roasted to BRATEN and BRATEN then burns away. Neither step is
    // eating, so hunger stays at 100.
    use(0);
    EXPECT_EQ(inv()[0], BRATEN);
    EXPECT_EQ(player->hunger, 100);
    use(0);
    EXPECT_EQ(inv()[0], 0);
    EXPECT_EQ(player->hunger, 100);
    EXPECT_EQ(texts(), (Strings{"Mjam! Eines Gaumard wuerdig!", "Oh no! Den hat es zu Asche geroestet."}));
    EXPECT_EQ(durations(), (std::vector<int>{1000, 1000}));
}

// ---- eating ---------------------------------------------------------------------------

TEST_F(UseTest, EatingLowersHungerByTheFoodValueAndEmptiesTheSlot) {
    // Each food lowers hunger by its value: 20, 50, 30 and 150. Thirst is left alone and no
    // message is shown.
    const std::pair<int, int> foods[] = {{BEEREN, 20}, {KOKOSNUSS, 50}, {FLEISCH, 30}, {BRATEN, 150}};
    for (auto [food, value] : foods) {
        player->hunger = 200;
        player->durst = 50;
        give({AXT, food});
        standOn(PALME);  // anywhere but a fireplace
        use(1);
        EXPECT_EQ(player->hunger, 200 - value) << food;
        EXPECT_EQ(player->durst, 50);
        EXPECT_EQ(inv()[1], 0);
        EXPECT_EQ(inv()[0], AXT);
        EXPECT_EQ(player->combine1, 0);
        EXPECT_EQ(player->combine1slot, -1);
    }
    EXPECT_TRUE(messageList.empty());
}

TEST_F(UseTest, HungerStopsAtZero) {
    player->hunger = 30;
    give({BRATEN});
    // 30 - 150 would be -120, so hunger is clamped to 0.
    use(0);
    EXPECT_EQ(player->hunger, 0);
}

TEST_F(UseTest, CoconutOnAFireplaceIsEaten) {
    player->hunger = 60;
    give({KOKOSNUSS});
    standOn(FEUERSTELLE);
    // A coconut is eaten even on a fireplace: 60 - 50 = 10.
    use(0);
    EXPECT_EQ(player->hunger, 10);
    EXPECT_EQ(inv()[0], 0);
}
