// Plank pairs, the provisions test and the raft check.
#include "rules_fixture.h"

using namespace rules_test;

namespace {
// Tests take this as the harness clock's starting value: a check on bare sand at the start sets
// lastRaftCheck to exactly kClock, and a hammer stamp made at the start reads kClock.
constexpr int kClock = 100000;
// The three hints always come in sail, bag, food order, one for each missing need; kWin is the
// only message a winning test shows.
const char* const kSail = "Mir fehlt noch ein brauchbares Segel.";
const char* const kBag = "Oha, ich muss irgendwie Wasser auf die Reise mitnehmen.";
const char* const kFood = "Ohne eine ganze Ladung Nahrungsmittel werde ich verhungern.";
const char* const kWin = "YEHAAAAAAA!!!!";
}  // namespace

class RaftTest : public RulesTest {
protected:
    // Two planks in the last slots, the rest as given.
    void combinePlanks() {
        // Slots 8 and 9 are overwritten whatever they held, so tests can give() items into the low
        // slots without touching the planks. A pair combines only on sand (see
        // PlanksCombineOnlyOnSand), so these tests rely on the fixture's cell ground being sand.
        inv()[8] = PLANKE;
        inv()[9] = PLANKE;
        combine(8, 9);
    }
    void standOnRaft(int pairs) {
        // LAYERTIMER holds the number of pairs laid so far; a count of 3 or more is a finished
        // blank, while checkRaft ignores a count of 2.
        cell(LAYEROBJECT) = FLOSSROHLING;
        cell(LAYERTIMER) = pairs;
    }
};

// ---- plank pairs --------------------------------------------------------------------

TEST_F(RaftTest, ThreePairsFinishTheBlankAndTheThirdTestsTheProvisions) {
    combinePlanks();
    combinePlanks();
    EXPECT_EQ(cell(LAYEROBJECT), FLOSSROHLING);
    EXPECT_EQ(cell(LAYERTIMER), 2);
    EXPECT_TRUE(messageList.empty());

    // The third pair brings the count to 3 and tests the provisions with a 500 ms duration, so the
    // sail hint lasts 500 ms while the bag and food hints keep 3000 ms.
    combinePlanks();
    EXPECT_EQ(cell(LAYERTIMER), 3);
    EXPECT_EQ(texts(), (Strings{kSail, kBag, kFood}));
    EXPECT_EQ(durations(), (std::vector<int>{500, 3000, 3000}));
    EXPECT_EQ(inv()[8], 0);
    EXPECT_EQ(inv()[9], 0);
    EXPECT_TRUE(picksCleared());

    messageList.clear();
    combinePlanks();  // every later pair tests again
    EXPECT_EQ(cell(LAYERTIMER), 4);
    EXPECT_EQ(messageList.size(), 3u);
    // Missing provisions only produce hints and never end the game.
    EXPECT_EQ(gameState, STATEPLAY);
}

TEST_F(RaftTest, APlankPairReplacesWhatLiesOnTheCell) {
    cell(LAYEROBJECT) = KOKOSNUSS;
    combinePlanks();
    // The count starts at 1 from a timer of 0; the coconut on the cell is simply overwritten.
    EXPECT_EQ(cell(LAYEROBJECT), FLOSSROHLING);
    EXPECT_EQ(cell(LAYERTIMER), 1);
}

// The plank count shares its layer with the hammer's stamps, so a blank laid
// where a stone once stayed a stone counts as finished at once.
TEST_F(RaftTest, AnOldClockStampMakesTheFirstPairAFinishedBlank) {
    give({HAMMER});
    cell(LAYEROBJECT) = STEINBROCKEN;
    // Roll 90 leaves the stone a stone, which stamps LAYERTIMER with the clock, 100000, instead of
    // a pair count.
    rng.push({90});
    use(0);
    ASSERT_EQ(cell(LAYERTIMER), kClock);
    messageList.clear();

    // The pair adds one to the stamp rather than resetting it, so LAYERTIMER goes from 100000 to
    // 100001.
    combinePlanks();
    EXPECT_EQ(cell(LAYEROBJECT), FLOSSROHLING);
    EXPECT_EQ(cell(LAYERTIMER), kClock + 1);
    EXPECT_EQ(texts(), (Strings{kSail, kBag, kFood}));

    messageList.clear();
    plat::advanceClock(10);
    // Being the run's first check, checkRaft acts at once and reads the stamped count as a
    // finished raft, so the three hints appear again.
    checkRaft();
    EXPECT_EQ(texts(), (Strings{kSail, kBag, kFood}));
}

TEST_F(RaftTest, TheThirdPairWinsWithFullProvisions) {
    give({SEGEL, LEDERBEUTEL, KOKOSNUSS, KOKOSNUSS, KOKOSNUSS});
    standOnRaft(2);
    // The third pair tests the provisions with 500 ms, yet the win shows only kWin for 3000 ms, so
    // the duration the caller passes does not reach the win message.
    combinePlanks();
    EXPECT_EQ(gameState, STATESUCCESS);
    EXPECT_EQ(texts(), Strings{kWin});
    EXPECT_EQ(durations(), std::vector<int>{3000});
    EXPECT_EQ(inv()[0], SEGEL);  // nothing is used up
    EXPECT_EQ(inv()[2], KOKOSNUSS);
}

// ---- the provisions -----------------------------------------------------------------

struct Provisions {
    // name labels the generated test and its printout; inventory fills slots from 0 upward; hints
    // lists the expected messages in their order.
    const char* name;
    std::vector<int> inventory;
    Strings hints;  // empty: a win
};

// Lets googletest print a failing parameter by its name instead of as raw bytes.
void PrintTo(const Provisions& p, std::ostream* os) { *os << p.name; }

class ProvisionsTest : public RaftTest, public ::testing::WithParamInterface<Provisions> {};

TEST_P(ProvisionsTest, FoodPointsAndMissingParts) {
    const Provisions& p = GetParam();
    // Only as many slots as the case lists are written; the others stay as the fixture set them
    // up.
    for (size_t i = 0; i < p.inventory.size(); ++i) inv()[i] = p.inventory[i];
    checkProvisions(3000);
    if (p.hints.empty()) {
        EXPECT_EQ(gameState, STATESUCCESS);
        EXPECT_EQ(texts(), Strings{kWin});
    } else {
        EXPECT_EQ(gameState, STATEPLAY);
        EXPECT_EQ(texts(), p.hints);
    }
}

// Together the cases show that items count in any slot order, that the food need is met by a point
// total over several food kinds, that SEGELSTUECK is not a SEGEL, and that a second SEGEL does not
// stand in for the bag. The empty first argument gives the suite no prefix, and the lambda names
// each case after Provisions::name.
INSTANTIATE_TEST_SUITE_P(
    , ProvisionsTest,
    ::testing::Values(
        Provisions{"ThreeCoconuts", {SEGEL, LEDERBEUTEL, KOKOSNUSS, KOKOSNUSS, KOKOSNUSS}, {}},
        Provisions{"FiveBerries", {SEGEL, LEDERBEUTEL, BEEREN, BEEREN, BEEREN, BEEREN, BEEREN}, {kFood}},
        Provisions{"TwoRoastsTwoBerries", {BRATEN, BEEREN, SEGEL, BRATEN, LEDERBEUTEL, BEEREN}, {}},
        Provisions{"MeatCountsOne", {SEGEL, LEDERBEUTEL, FLEISCH, FLEISCH, BRATEN, FLEISCH}, {kFood}},
        Provisions{"SixMeat", {FLEISCH, FLEISCH, FLEISCH, FLEISCH, FLEISCH, FLEISCH, SEGEL, LEDERBEUTEL}, {}},
        Provisions{"SailPiecesAreNoSail", {SEGELSTUECK, LEDERBEUTEL, BRATEN, BRATEN, BRATEN}, {kSail}},
        Provisions{"TwoSailsNoBag", {SEGEL, SEGEL, BRATEN, BRATEN, BRATEN}, {kBag}},
        Provisions{"Nothing", {}, {kSail, kBag, kFood}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RaftTest, SailHintLastsAsLongAsTheCallerSays) {
    // Only the sail hint takes the caller's duration; bag and food always get 3000. That gives
    // 500, 3000, 3000 for this call and three times 3000 for the next.
    checkProvisions(500);
    checkProvisions(3000);
    EXPECT_EQ(durations(), (std::vector<int>{500, 3000, 3000, 3000, 3000, 3000}));
}

// ---- the raft check -------------------------------------------------------------------

TEST_F(RaftTest, CheckActsOnlyWhenMoreThanThreeSecondsHavePassed) {
    standOnRaft(3);
    give({SEGEL, LEDERBEUTEL});
    // This is exactly 3000 ms ago. checkRaft needs strictly more than 3000 ms, so the call does
    // nothing and leaves the timestamp unchanged.
    lastRaftCheck = kClock - 3000;
    checkRaft();
    EXPECT_TRUE(messageList.empty());
    EXPECT_EQ(lastRaftCheck, kClock - 3000);

    // At 3001 ms the check runs and moves lastRaftCheck to the current clock. It names only the
    // food, since the sail and the bag are present.
    plat::advanceClock(1);
    checkRaft();
    EXPECT_EQ(texts(), Strings{kFood});
    EXPECT_EQ(lastRaftCheck, kClock + 1);
}

TEST_F(RaftTest, FirstCheckOfTheRunActsAtOnce) {
    standOnRaft(3);
    // The fixture's initial lastRaftCheck makes the first check due at once. Unlike the plank
    // pair's test, every hint here, the sail included, lasts 3000 ms.
    checkRaft();
    EXPECT_EQ(texts(), (Strings{kSail, kBag, kFood}));
    EXPECT_EQ(durations(), (std::vector<int>{3000, 3000, 3000}));
}

TEST_F(RaftTest, CheckKeepsItsPaceOffTheRaftAndIgnoresUnfinishedBlanks) {
    checkRaft();  // on bare sand
    // Even with no raft underfoot, a due check moves lastRaftCheck, so the 3 s pace runs wherever
    // the castaway stands.
    EXPECT_EQ(lastRaftCheck, kClock);
    standOnRaft(2);
    give({SEGEL, LEDERBEUTEL, BRATEN, BRATEN, BRATEN});
    plat::advanceClock(3001);
    // A count of 2 is not a finished raft: the due check only moves the timestamp, shows nothing
    // and does not win despite full provisions.
    checkRaft();
    EXPECT_EQ(lastRaftCheck, kClock + 3001);
    EXPECT_TRUE(messageList.empty());
    EXPECT_EQ(gameState, STATEPLAY);
}

TEST_F(RaftTest, MissingBagIsNamedAgainEveryThreeSeconds) {
    standOnRaft(3);
    give({SEGEL, BRATEN, BRATEN, BRATEN});
    // Each pass is one frame: the check, then Tmessage::Update, then 60 ms. Because a check needs
    // more than 3000 ms, it fires at the first 60 ms step past that, 3060 ms after the previous
    // one.
    for (int pass = 0; pass < 200; ++pass) {
        checkRaft();
        Tmessage::Update();
        plat::advanceClock(60);
    }
    // 12 s of passes: checks at 0, 3060, 6120, 9180; each hint stays 3 s.
    EXPECT_EQ(texts(), Strings{kBag});
    EXPECT_EQ(lastRaftCheck, kClock + 9180);
}

TEST_F(RaftTest, SteppingOntoAFinishedRaftWithFullProvisionsWinsAtTheNextCheck) {
    give({SEGEL, LEDERBEUTEL, KOKOSNUSS, KOKOSNUSS, KOKOSNUSS});
    // This check runs off the raft and starts the pace at kClock.
    checkRaft();
    cellAt(kX + 1, kY, LAYEROBJECT) = FLOSSROHLING;
    cellAt(kX + 1, kY, LAYERTIMER) = 3;
    // Only player->x changes; checkRaft looks up the cell under the castaway when it runs, so it
    // finds the finished blank beside the start.
    player->x = kX + 1;
    // 3000 ms after the off-raft check is not yet due, so even a finished raft with full
    // provisions does nothing; one more ms makes it due and it wins.
    plat::advanceClock(3000);
    checkRaft();
    EXPECT_EQ(gameState, STATEPLAY);
    plat::advanceClock(1);
    checkRaft();
    EXPECT_EQ(gameState, STATESUCCESS);
}

TEST_F(RaftTest, PlankPairAndDueCheckInOneFrameNameTheMissingPartsTwice) {
    standOnRaft(2);
    combinePlanks();
    // Both the pair's provisions test and the due first check run in the same frame and each names
    // the three missing parts: the pair's with its 500 ms sail hint, the check's with 3000 ms.
    checkRaft();
    EXPECT_EQ(texts(), (Strings{kSail, kBag, kFood, kSail, kBag, kFood}));
    EXPECT_EQ(durations(), (std::vector<int>{500, 3000, 3000, 3000, 3000, 3000}));
}

// A castaway that died or quit this frame must not sail off.
TEST_F(RaftTest, CheckWinsOnlyForALivingCastawayInPlayOrAChoice) {
    standOnRaft(3);
    give({SEGEL, LEDERBEUTEL, KOKOSNUSS, KOKOSNUSS, KOKOSNUSS});
    for (int state : {STATEDEADHUNGER, STATEDEADTHIRST, STATEDEADWARAN, STATEQUIT, STATENEWGAME,
                      STATETITLEMENU}) {
        gameState = state;
        // lastRaftCheck = 0 makes every pass due. In these ended or menu states the check keeps
        // the state and shows nothing, not even hints.
        lastRaftCheck = 0;
        checkRaft();
        EXPECT_EQ(gameState, state);
    }
    EXPECT_TRUE(messageList.empty());
    // Play and the three choice states all count as a living castaway, so a due check with full
    // provisions wins from each.
    for (int state : {STATEPLAY, STATECHOOSEUSE, STATECHOOSECOMBINE, STATECHOOSEDROP}) {
        gameState = state;
        lastRaftCheck = 0;
        checkRaft();
        EXPECT_EQ(gameState, STATESUCCESS) << state;
    }
}

TEST_F(RaftTest, CheckTimerUsesSixtyFourBitClockValues) {
    standOnRaft(3);
    give({SEGEL, LEDERBEUTEL, KOKOSNUSS, KOKOSNUSS, KOKOSNUSS});
    plat::advanceClock(int64_t(3) << 31);  // past the 32-bit range
    // 3 << 31 is 6442450944 ms. With lastRaftCheck exactly 3000 ms back the check must still wait,
    // and one ms later it must win, so the stored time and the difference have to keep their full
    // 64-bit values.
    lastRaftCheck = plat::millis() - 3000;
    checkRaft();
    EXPECT_EQ(gameState, STATEPLAY);
    plat::advanceClock(1);
    checkRaft();
    EXPECT_EQ(gameState, STATESUCCESS);
}
