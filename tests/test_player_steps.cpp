// Steps, their costs, the thirst floor and the fruit spawn.
#include "player_fixtures.h"

using player_fixtures::CastawayTest;

namespace {

struct CostCase {
    int ground, hunger, durst;
};

class StepCost : public CastawayTest, public ::testing::WithParamInterface<CostCase> {};

// The castaway steps east from x 30 onto (31,30). gethunger and getdurst are expected to give that
// cell's cost, and the totals rise by the same amount. For water: hunger 10+3=13, thirst 50-10=40.
TEST_P(StepCost, AStepPaysByTheGroundOfTheNewCell) {
    const CostCase c = GetParam();
    ground(31, 30, c.ground);
    player->hunger = 10;
    player->durst = 50;
    player->order = TPlayer::MOVEEAST;
    player->move();
    EXPECT_EQ(player->x, 31);
    EXPECT_EQ(player->gethunger(), c.hunger);
    EXPECT_EQ(player->getdurst(), c.durst);
    EXPECT_EQ(player->hunger, 10 + c.hunger);
    EXPECT_EQ(player->durst, 50 + c.durst);
}

// Each case is named by its ground value. The value 9 is none of the named tiles and is expected
// to cost nothing.
INSTANTIATE_TEST_SUITE_P(Grounds, StepCost,
                         ::testing::Values(CostCase{TILESEA, 0, 0}, CostCase{TILEWATER, 3, -10},
                                           CostCase{TILESAND, 2, 1}, CostCase{TILEROCK, 6, 3},
                                           CostCase{TILEGRASS, 1, 1}, CostCase{9, 0, 0}),
                         [](const auto& i) { return "ground" + std::to_string(i.param.ground); });

// SetPos clamps each coordinate into 0..63, so -5 becomes 0 and 70 becomes 63.
TEST_F(CastawayTest, SetPosPutsAnyCellOntoTheMap) {
    player->SetPos(-5, 70);
    EXPECT_EQ(player->x, 0);
    EXPECT_EQ(player->y, 63);
}

// Water's -10 would take thirst 4 down to -6, but without the bag the floor holds it at 0.
TEST_F(CastawayTest, ThirstFloorIsZeroWithoutALeatherBag) {
    ground(31, 30, TILEWATER);
    player->durst = 4;
    player->order = TPlayer::MOVEEAST;
    player->move();
    EXPECT_EQ(player->durst, 0);
}

// The whole column x 30 is water, so each north step subtracts 10. Fifteen steps reach -150, and a
// sixteenth cannot go lower.
TEST_F(CastawayTest, LeatherBagLowersTheFloorTo150BelowZero) {
    player->inventory[6] = LEDERBEUTEL;
    for (int y = 0; y < 64; ++y) ground(30, y, TILEWATER);
    for (int i = 0; i < 15; ++i) {
        player->order = TPlayer::MOVENORTH;
        player->move();
    }
    EXPECT_EQ(player->durst, -150);
    player->order = TPlayer::MOVENORTH;
    player->move();
    EXPECT_EQ(player->durst, -150);
}

// No order is set, yet move still applies the floor. -100 is kept while slot 0 holds the bag and
// is raised to 0 on the first move after the slot empties.
TEST_F(CastawayTest, ThirstFloorRisesAtOnceWhenTheBagLeaves) {
    player->inventory[0] = LEDERBEUTEL;
    player->durst = -100;
    player->move();
    EXPECT_EQ(player->durst, -100);
    player->inventory[0] = 0;
    player->move();  // no step: the floor still applies
    EXPECT_EQ(player->durst, 0);
}

// One frame with W and D gives a north step onto sand at (30,29), then an east step onto sea at
// (31,29). Sea adds nothing to the totals. Rotation 90 comes from the last step, and the walk
// sound plays once per step.
TEST_F(CastawayTest, NorthAndEastEndOnTheUntestedDiagonalEvenOnSea) {
    soundOn = 1;
    sndWalk = player_fixtures::tinySound("walk.wav");
    ground(31, 29, TILESEA);  // the diagonal: nobody asked about it
    plat::inject::press(plat::kKeyW);
    plat::inject::press(plat::kKeyD);
    frame();
    EXPECT_EQ(player->x, 31);
    EXPECT_EQ(player->y, 29);
    EXPECT_EQ(player->rotation, 90);
    EXPECT_EQ(player->hunger, 2 + 0);  // sand, then sea
    EXPECT_EQ(player->durst, 1 + 0);
    EXPECT_EQ(player_fixtures::playsOf("walk.wav"), 2);
}

// Each step draws one roll per critter in list order: the lizard's bounded by 5 and the ape's by
// 9. The lizard's roll of 2 brings it south onto (30,29), where the castaway now stands. The east
// step still runs its own two rolls.
TEST_F(CastawayTest, EveryStepMovesEachCritterOnceAfterTheCastawayMoved) {
    // A monitor lizard two cells north of the castaway and an ape far off.
    TCritter lizard, ape;
    lizard.typ = TCritter::WARAN;
    lizard.x = 30;
    lizard.y = 28;
    ape.typ = TCritter::APE;
    ape.x = ape.y = 40;
    critterList = {lizard, ape};
    gameState = STATEPLAY;
    // Step north: the lizard comes south onto the castaway's new cell; the
    // ape stays. Step east: both stay.
    rng.push({2, 5, 5, 5});
    player->order = TPlayer::MOVENORTH | TPlayer::MOVEEAST;
    player->move();
    EXPECT_EQ(rng.asked(), (std::vector<int>{5, 9, 5, 9}));
    EXPECT_EQ(critterList.front().y, 29);
    // Meeting the lizard sets the death state and queues exactly one message.
    EXPECT_EQ(gameState, STATEDEADWARAN);
    ASSERT_EQ(messageList.size(), 1u);
    EXPECT_EQ(messageList.front().txt, "AAAARGH!");
}

// West is applied before east. Going to (29,30) pays rock (6 hunger, 3 thirst), and coming back to
// (30,30) pays water (3, -10). That gives hunger 9 and thirst 43.
TEST_F(CastawayTest, WestComesBeforeEastSoEachStepPaysItsOwnCell) {
    ground(29, 30, TILEROCK);
    ground(30, 30, TILEWATER);
    player->durst = 50;
    player->order = TPlayer::MOVEWEST | TPlayer::MOVEEAST;
    player->move();
    EXPECT_EQ(player->x, 30);
    EXPECT_EQ(player->hunger, 6 + 3);
    EXPECT_EQ(player->durst, 50 + 3 - 10);
}

// W and Up set the same north order, so the frame makes a single step and pays sand's 2 once.
TEST_F(CastawayTest, WAndUpTogetherMakeOneStepNorth) {
    plat::inject::press(plat::kKeyW);
    plat::inject::press(plat::kKeyUp);
    frame();
    EXPECT_EQ(player->y, 29);
    EXPECT_EQ(player->hunger, 2);
}

// W and S both apply: north, then south back to y 30. Sand is paid twice for hunger 4, and
// rotation 180 follows the last, southward step.
TEST_F(CastawayTest, NorthAndSouthTogetherReturnAndPayTwice) {
    plat::inject::press(plat::kKeyW);
    plat::inject::press(plat::kKeyS);
    frame();
    EXPECT_EQ(player->y, 30);
    EXPECT_EQ(player->hunger, 4);
    EXPECT_EQ(player->rotation, 180);
}

// Unlike the diagonal test, soundOn is left as the fixture has it, and the step plays no walk
// sound.
TEST_F(CastawayTest, NoSoundWhenEffectsAreOff) {
    sndWalk = player_fixtures::tinySound("walk.wav");
    player->order = TPlayer::MOVESOUTH;
    player->move();
    EXPECT_EQ(player_fixtures::playsOf("walk.wav"), 0);
}

// ---- fruit ------------------------------------------------------------------

TEST_F(CastawayTest, SpawnWaitsStrictlyMoreThan30Seconds) {
    // The fixture clock starts lastspawn at 100000. Exactly 30000 later nothing happens; one more
    // tick runs the scan, draws the palm's roll of 20, and moves lastspawn to born+30001.
    const int64_t born = player->lastspawn;
    EXPECT_EQ(born, 100000);
    object(10, 10, PALME);
    plat::advanceClock(30000);
    player->move();  // no roll scripted: a spawn here would fail the test
    EXPECT_EQ(player->lastspawn, born);
    plat::advanceClock(1);
    rng.push({20});  // the palm's roll: nothing drops
    player->move();
    EXPECT_EQ(player->lastspawn, born + 30001);
    EXPECT_EQ(rng.left(), 0u);
}

// Starting a new game 20000 in leaves lastspawn unchanged. The next spawn therefore comes at
// born+30001 on the absolute clock, not 30001 after the new game.
TEST_F(CastawayTest, SpawnPeriodRunsOnThroughANewGame) {
    const int64_t born = player->lastspawn;
    plat::advanceClock(20000);
    player_fixtures::runNewGameOnASandIsland();
    EXPECT_EQ(player->lastspawn, born);
    karte->at(5, 5, LAYEROBJECT) = PALME;
    plat::useManualClock(born + 30001);
    rng.push({50});
    player->move();
    EXPECT_EQ(player->lastspawn, born + 30001);
}

// A plant kind, the roll it draws, and whether that roll is low enough to start the neighbour
// scan.
struct RollCase {
    int kind, roll;
    bool scans;
};

class SpawnRoll : public CastawayTest, public ::testing::WithParamInterface<RollCase> {};

// A palm scans on 19 but not on 20, and a bush on 59 but not on 60. After a scanning roll, the
// neighbour (19,19) takes the fruit on a roll of 29. rng.left() of zero shows that no roll is
// drawn beyond those scripted.
TEST_P(SpawnRoll, OnlyARollBelowTheLimitScansTheNeighbours) {
    const RollCase c = GetParam();
    object(20, 20, c.kind);
    rng.push({c.roll});
    if (c.scans) rng.push({29});  // the first neighbour takes it
    player->spawn();
    EXPECT_EQ(objectAt(19, 19), c.scans ? (c.kind == PALME ? KOKOSNUSS : BEEREN) : 0);
    EXPECT_EQ(rng.left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Limits, SpawnRoll,
                         ::testing::Values(RollCase{PALME, 19, true}, RollCase{PALME, 20, false},
                                           RollCase{BEERENSTRAUCH, 59, true},
                                           RollCase{BEERENSTRAUCH, 60, false}),
                         [](const auto& i) {
                             return std::string(i.param.kind == PALME ? "palm" : "bush") + std::to_string(i.param.roll);
                         });

// The bush's first neighbour (9,11) already holds the coconut, so it draws no roll. Six rolls are
// used in all.
TEST_F(CastawayTest, FruitPlacedDuringTheScanBlocksLaterPlants) {
    object(10, 10, PALME);
    object(10, 12, BEERENSTRAUCH);  // visited after the palm (same column, later row)
    // Palm: roll 1, then (9,9) 30, (9,10) 30, (9,11) 1 -> coconut at (9,11).
    // Bush: roll 1, then (9,11) is taken and passed over; (9,12) 1 -> berries.
    rng.push({1, 30, 30, 1, 1, 1});
    player->spawn();
    EXPECT_EQ(objectAt(9, 11), KOKOSNUSS);
    EXPECT_EQ(objectAt(9, 12), BEEREN);
    EXPECT_EQ(rng.left(), 0u);
}

// Neighbours are tried x by x, from 9 to 11, with y from 9 to 11 inside each and the centre
// skipped, so (11,11) comes eighth. Every roll is bounded by 100: a roll of 30 fails and 29 places
// the fruit.
TEST_F(CastawayTest, PlaceFruitNearTriesNeighboursColumnByColumn) {
    object(10, 10, PALME);
    rng.push({30, 30, 30, 30, 30, 30, 30, 29});  // (11, 11) is the eighth candidate
    EXPECT_TRUE(placeFruitNear(10, 10, KOKOSNUSS));
    EXPECT_EQ(objectAt(11, 11), KOKOSNUSS);
    EXPECT_EQ(rng.asked().size(), 8u);
    for (int n : rng.asked()) EXPECT_EQ(n, 100);
}

// The fourth candidate, (10,9), takes the fruit, and no more rolls are drawn.
TEST_F(CastawayTest, PlaceFruitNearStopsAtTheFirstSuccess) {
    rng.push({30, 30, 30, 29});
    EXPECT_TRUE(placeFruitNear(10, 10, KOKOSNUSS));
    EXPECT_EQ(objectAt(10, 9), KOKOSNUSS);
    EXPECT_EQ(rng.left(), 0u);
}

// At x 0 the column x -1 is passed over without a roll, leaving five candidates, all failing.
TEST_F(CastawayTest, PlaceFruitNearSkipsCellsOffTheMap) {
    object(0, 10, PALME);
    rng.push({30, 30, 30, 30, 30});  // (0,9) (0,11) (1,9) (1,10) (1,11)
    EXPECT_FALSE(placeFruitNear(0, 10, KOKOSNUSS));
    EXPECT_EQ(rng.asked().size(), 5u);
}

// The corner (63,63) has three neighbours on the map. A roll of 5 on the third, (63,62), places
// the berries.
TEST_F(CastawayTest, PlaceFruitNearOnTheCornerTriesThreeCells) {
    object(63, 63, BEERENSTRAUCH);
    rng.push({30, 30, 5});  // (62,62) (62,63) (63,62)
    EXPECT_TRUE(placeFruitNear(63, 63, BEEREN));
    EXPECT_EQ(objectAt(63, 62), BEEREN);
}

// All eight neighbours hold rocks. Occupied cells draw no roll, so only the palm's own roll of 1
// is used.
TEST_F(CastawayTest, FullNeighboursDrawNoRollAndPlaceNothing) {
    for (int i = 9; i <= 11; ++i)
        for (int j = 9; j <= 11; ++j) object(i, j, STEINBROCKEN);
    object(10, 10, PALME);
    rng.push({1});  // the palm's own roll, and nothing else
    player->spawn();
    EXPECT_EQ(rng.left(), 0u);
    EXPECT_EQ(rng.asked().size(), 1u);
}

// Sea ground does not block a fruit. The first neighbour, (9,9), takes it on a roll of 1.
TEST_F(CastawayTest, FruitMayLandOnSea) {
    makeMap(TILESEA);
    object(10, 10, PALME);
    rng.push({1});
    EXPECT_TRUE(placeFruitNear(10, 10, KOKOSNUSS));
    EXPECT_EQ(objectAt(9, 9), KOKOSNUSS);
}

// On a 70x70 map the scan covers only 0..63. The palm at (63,63) draws one roll, 50, which is too
// high to scan; the palm at (65,65) draws none.
TEST_F(CastawayTest, SpawnScansOnlyTheFirst64By64CellsOfABiggerMap) {
    karte = TKarte::Create(70, 70, 3);
    karte->at(65, 65, LAYEROBJECT) = PALME;  // beyond the scan: no roll
    karte->at(63, 63, LAYEROBJECT) = PALME;
    rng.push({50});
    player->spawn();
    EXPECT_EQ(rng.left(), 0u);
    EXPECT_EQ(rng.asked().size(), 1u);
}

// On an 8x8 map the scan stops at the map's edge, yet the corner bush still rolls and fills (7,6),
// its third on-map neighbour.
TEST_F(CastawayTest, SpawnPassesOverTheScanRangeOffASmallMap) {
    karte = TKarte::Create(8, 8, 3);
    karte->at(7, 7, LAYEROBJECT) = BEERENSTRAUCH;
    rng.push({1, 30, 30, 1});  // (6,6) (6,7) (7,6)
    player->spawn();
    EXPECT_EQ(karte->at(7, 6, LAYEROBJECT), BEEREN);
}

}  // namespace

namespace {

// From (0,0), a west order makes no step and adds neither hunger nor thirst. The later In() leaves
// x at 0.
TEST_F(CastawayTest, AStepOrderedOffTheMapCostsNothingAndPlayClampsIt) {
    player->SetPos(0, 0);
    player->order = TPlayer::MOVEWEST;  // In never sets this here; the rules might
    player->move();
    EXPECT_EQ(player->hunger, 0);
    EXPECT_EQ(player->durst, 0);
    player->In();
    EXPECT_EQ(player->x, 0);
}

}  // namespace
