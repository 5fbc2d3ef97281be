// Taking, the three prompts, dropping and combining.
#include "rules_fixture.h"

using namespace rules_test;

// ---- take ------------------------------------------------------------------

TEST_F(RulesTest, TakeFillsTheLowestEmptySlotAndCostsOneHungerAndThirst) {
    // Slots 0 and 1 are filled and FARNE sits in slot 3, so slot 2 is the lowest empty slot. The
    // take must use it rather than append after the last item.
    give({BEEREN, AXT});
    inv()[3] = FARNE;
    cell(LAYEROBJECT) = KOKOSNUSS;
    // A successful take costs one hunger and one thirst, clears the cell, shows a 1000 ms message
    // and plays chose.
    act(TPlayer::DOACTIONTAKE);
    EXPECT_EQ(inv()[2], KOKOSNUSS);
    EXPECT_EQ(inv()[3], FARNE);
    EXPECT_EQ(cell(LAYEROBJECT), 0);
    EXPECT_EQ(player->hunger, 1);
    EXPECT_EQ(player->durst, 1);
    EXPECT_EQ(texts(), Strings{"Habe Kokosnuss genommen!"});
    EXPECT_EQ(durations(), std::vector<int>{1000});
    EXPECT_EQ(sounds(), Strings{"chose"});
}

struct Refusal {
    const char* name;
    // onCell is the object placed on the cell; fullInventory fills all ten slots with BEEREN
    // first.
    int onCell;
    bool fullInventory;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class TakeRefused : public RulesTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TakeRefused, SaysSoAndChangesNothing) {
    // With all ten slots filled there is no free slot, so even a takeable coconut is refused.
    if (GetParam().fullInventory)
        for (int i = 0; i < 10; ++i) inv()[i] = BEEREN;
    cell(LAYEROBJECT) = GetParam().onCell;
    act(TPlayer::DOACTIONTAKE);
    EXPECT_EQ(cell(LAYEROBJECT), GetParam().onCell);
    // Slot 0 shows that nothing was added: it stays empty, or stays BEEREN when the inventory was
    // full.
    EXPECT_EQ(inv()[0], GetParam().fullInventory ? BEEREN : 0);
    // A refused take costs neither hunger nor thirst and plays no sound, unlike a successful one.
    EXPECT_EQ(player->hunger, 0);
    EXPECT_EQ(player->durst, 0);
    EXPECT_EQ(texts(), Strings{"Ich kann das nicht nehmen!"});
    EXPECT_EQ(durations(), std::vector<int>{1000});
    EXPECT_TRUE(sounds().empty());
}

// Palm, bush, fireplace and raft blank cannot be taken, and an empty cell has nothing to take. The
// last case refuses a coconut only because the inventory is full.
INSTANTIATE_TEST_SUITE_P(, TakeRefused,
                         ::testing::Values(Refusal{"Palm", PALME, false}, Refusal{"Bush", BEERENSTRAUCH, false},
                                           Refusal{"Fireplace", FEUERSTELLE, false},
                                           Refusal{"RaftBlank", FLOSSROHLING, false},
                                           Refusal{"EmptyCell", 0, false},
                                           Refusal{"FullInventory", KOKOSNUSS, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- prompts and several orders in one frame --------------------------------

TEST_F(RulesTest, EachPromptOpensItsChoiceWithItsMessage) {
    // Each order bit, the choice state it opens and the prompt it shows.
    struct Case {
        int order, state;
        const char* text;
    } cases[] = {
        {TPlayer::DOACTIONCOMBINE, STATECHOOSECOMBINE, "Waehle zwei Objekte mit Enter aus, um zu kombinieren."},
        {TPlayer::DOACTIONDROP, STATECHOOSEDROP, "Waehle ein Objekt mit Enter aus um es abzulegen"},
        {TPlayer::DOACTIONUSE, STATECHOOSEUSE, "Enter um ein Objekt zu benutzen"},
    };
    for (const Case& c : cases) {
        messageList.clear();
        // The previous round left a choice state, so each round returns to STATEPLAY and empties
        // the list before giving the next order.
        gameState = STATEPLAY;
        act(c.order);  // an empty inventory opens them too
        EXPECT_EQ(gameState, c.state) << c.text;
        EXPECT_EQ(texts(), Strings{c.text});
        EXPECT_EQ(durations(), std::vector<int>{2000});
    }
    // Opening a prompt plays no sound.
    EXPECT_TRUE(sounds().empty());
}

TEST_F(RulesTest, TakeComesFirstSoDropPromptOpensOnTheCellJustEmptied) {
    cell(LAYEROBJECT) = TREIBHOLZ;
    // Orders are bit flags, and act() handles take before drop. The driftwood leaves the cell
    // first, so the drop prompt finds the cell empty and opens.
    act(TPlayer::DOACTIONTAKE | TPlayer::DOACTIONDROP);
    EXPECT_EQ(inv()[0], TREIBHOLZ);
    EXPECT_EQ(gameState, STATECHOOSEDROP);
    EXPECT_EQ(texts(), (Strings{"Habe Treibholz genommen!", "Waehle ein Objekt mit Enter aus um es abzulegen"}));
}

TEST_F(RulesTest, CombineDropAndUseTogetherShowAllThreePromptsAndEndInUse) {
    // All three prompts show their text and each sets gameState in turn, so use, handled last,
    // decides the final state.
    act(TPlayer::DOACTIONCOMBINE | TPlayer::DOACTIONDROP | TPlayer::DOACTIONUSE);
    EXPECT_EQ(gameState, STATECHOOSEUSE);
    EXPECT_EQ(texts(), (Strings{"Waehle zwei Objekte mit Enter aus, um zu kombinieren.",
                                "Waehle ein Objekt mit Enter aus um es abzulegen",
                                "Enter um ein Objekt zu benutzen"}));
}

TEST_F(RulesTest, DropOnAnOccupiedCellCancelsTheRestOfTheFrame) {
    cell(LAYEROBJECT) = PALME;
    // A drop prompt on an occupied cell opens nothing and clears player->order to NOORDER. That
    // also cancels the use still pending in the same frame, and nothing is shown.
    act(TPlayer::DOACTIONDROP | TPlayer::DOACTIONUSE);
    EXPECT_EQ(gameState, STATEPLAY);
    EXPECT_EQ(player->order, TPlayer::NOORDER);
    EXPECT_TRUE(messageList.empty());

    // Combine is handled before drop, so its prompt has already opened and shown its text when the
    // drop cancels the rest of the frame.
    act(TPlayer::DOACTIONCOMBINE | TPlayer::DOACTIONDROP | TPlayer::DOACTIONUSE);
    EXPECT_EQ(gameState, STATECHOOSECOMBINE);  // combine comes before the drop prompt
    EXPECT_EQ(texts(), Strings{"Waehle zwei Objekte mit Enter aus, um zu kombinieren."});
}

// The play state's own deaths and Escape are tested again after the choice;
// the lizard's kill is not, so a prompt must leave it standing.
TEST_F(RulesTest, PromptsDoNotReviveACastawayTheLizardKilled) {
    // Each prompt alone and all three together: none opens over STATEDEADWARAN, and none shows its
    // text.
    for (int order : {TPlayer::DOACTIONCOMBINE, TPlayer::DOACTIONDROP, TPlayer::DOACTIONUSE,
                      TPlayer::DOACTIONCOMBINE | TPlayer::DOACTIONDROP | TPlayer::DOACTIONUSE}) {
        gameState = STATEDEADWARAN;
        act(order);
        EXPECT_EQ(gameState, STATEDEADWARAN) << order;
    }
    EXPECT_TRUE(messageList.empty());
}

TEST_F(RulesTest, PromptsReplaceTheOtherEndsOfAPlayFrameAsDocumented) {
    for (int state : {STATEDEADHUNGER, STATEDEADTHIRST, STATEQUIT}) {
        // Unlike the lizard's kill, a hunger death, a thirst death or a quit already in gameState
        // is overwritten by the use prompt.
        gameState = state;
        act(TPlayer::DOACTIONUSE);
        EXPECT_EQ(gameState, STATECHOOSEUSE) << state;
    }
}

TEST_F(RulesTest, TakeStillWorksInTheFrameOfALizardKill) {
    gameState = STATEDEADWARAN;
    cell(LAYEROBJECT) = BEEREN;
    // The take part of the order ignores the lizard's kill and still moves the berries into slot
    // 0, while the combine prompt leaves the dead state alone.
    act(TPlayer::DOACTIONTAKE | TPlayer::DOACTIONCOMBINE);
    EXPECT_EQ(inv()[0], BEEREN);
    EXPECT_EQ(gameState, STATEDEADWARAN);
}

// ---- drop -----------------------------------------------------------------------

TEST_F(RulesTest, DropLaysThePickOnTheCellAndEmptiesItsSlot) {
    give({BEEREN, AXT, FARNE});
    // The AXT leaves the middle slot and the slots around it keep their places, so dropping does
    // not compact the inventory.
    dropFrom(1);
    EXPECT_EQ(cell(LAYEROBJECT), AXT);
    EXPECT_EQ(inv()[0], BEEREN);
    EXPECT_EQ(inv()[1], 0);
    EXPECT_EQ(inv()[2], FARNE);
    EXPECT_TRUE(picksCleared());
    EXPECT_TRUE(messageList.empty());
    EXPECT_TRUE(sounds().empty());
    // Unlike taking, dropping costs no hunger and shows no message and plays no sound.
    EXPECT_EQ(player->hunger, 0);
}

TEST_F(RulesTest, DropReplacesFruitThatFellOnTheCellWhileTheChoiceWasOpen) {
    give({AXT});
    cell(LAYEROBJECT) = KOKOSNUSS;
    // The coconut that landed after the drop prompt opened does not block the drop: the AXT
    // overwrites it. The occupied-cell test belongs to the prompt, not to dropFrom.
    dropFrom(0);
    EXPECT_EQ(cell(LAYEROBJECT), AXT);
    EXPECT_EQ(inv()[0], 0);
}

// ---- combination ------------------------------------------------------------------

struct Recipe {
    const char* name;
    // a and b are the ingredients; first and second are what the first and the second picked slot
    // hold afterwards, with 0 for an emptied slot.
    int a, b, first, second;
};

void PrintTo(const Recipe& r, std::ostream* os) { *os << r.name; }

class CombinationTable : public RulesTest, public ::testing::WithParamInterface<Recipe> {};

TEST_P(CombinationTable, FirstPicksSlotGetsTheProductInEitherOrder) {
    const Recipe r = GetParam();
    for (bool swapped : {false, true}) {
        // BEEREN sits between the ingredients in slot 1, so the check on it shows that only the
        // two picked slots change.
        give({r.a, BEEREN, r.b});
        // The second pass picks slot 2 first; the expected products follow pick order, not slot
        // order.
        int first = swapped ? 2 : 0, second = swapped ? 0 : 2;
        // Sound events are cleared each pass, so sounds() holds only this combination's confirm.
        plat::test::clearSoundEvents();
        combine(first, second);
        EXPECT_EQ(inv()[first], r.first) << r.a << "+" << r.b << (swapped ? " swapped" : "");
        EXPECT_EQ(inv()[second], r.second);
        EXPECT_EQ(inv()[1], BEEREN);
        EXPECT_TRUE(picksCleared());
        EXPECT_EQ(sounds(), Strings{"confirm"});
    }
    EXPECT_TRUE(messageList.empty());
    EXPECT_EQ(cell(LAYEROBJECT), 0);
}

// HammerIron keeps the hammer and turns the other slot into SAEGE. With the iron picked first
// (slot 2), slot 2 receives HAMMER and slot 0 receives SAEGE, so the hammer moves to whichever
// slot was picked first.
INSTANTIATE_TEST_SUITE_P(, CombinationTable,
                         ::testing::Values(Recipe{"StoneDriftwood", STEINBROCKEN, TREIBHOLZ, HAMMER, 0},
                                           Recipe{"SlateDriftwood", SCHIEFER, TREIBHOLZ, AXT, 0},
                                           Recipe{"TwoFurs", AFFENFELL, AFFENFELL, LEDERBEUTEL, 0},
                                           Recipe{"TwoFerns", FARNE, FARNE, SEGELSTUECK, 0},
                                           Recipe{"TwoSailPieces", SEGELSTUECK, SEGELSTUECK, SEGEL, 0},
                                           Recipe{"HammerIron", HAMMER, EISEN, HAMMER, SAEGE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RulesTest, FlintAndDriftwoodLayAFireplaceOverWhateverLiesThere) {
    give({TREIBHOLZ, FEUERSTEIN});
    cell(LAYEROBJECT) = PALME;
    // Flint and driftwood use up both slots and put FEUERSTELLE on the cell over the PALME.
    combine(0, 1);
    EXPECT_EQ(inv()[0], 0);
    EXPECT_EQ(inv()[1], 0);
    EXPECT_EQ(cell(LAYEROBJECT), FEUERSTELLE);
}

TEST_F(RulesTest, UnmatchedPairsOnlyPlayTheConfirmSound) {
    // Same-kind pairs outside the recipes, two tools, a sail with a sail piece, mixed materials,
    // and ore with the hammer all leave both slots as they were. They still clear the picks and
    // play confirm.
    const std::pair<int, int> pairs[] = {{TREIBHOLZ, TREIBHOLZ}, {HAMMER, AXT},       {BEEREN, BEEREN},
                                         {EISEN, EISEN},         {HAMMER, HAMMER},    {SEGEL, SEGELSTUECK},
                                         {AFFENFELL, FARNE},     {EISENERZ, HAMMER}};
    for (auto [a, b] : pairs) {
        give({a, b});
        plat::test::clearSoundEvents();
        combine(0, 1);
        EXPECT_EQ(inv()[0], a);
        EXPECT_EQ(inv()[1], b);
        EXPECT_TRUE(picksCleared());
        EXPECT_EQ(sounds(), Strings{"confirm"});
    }
    EXPECT_TRUE(messageList.empty());
}

TEST_F(RulesTest, PlanksCombineOnlyOnSand) {
    // On grass, rock or water the planks stay in their slots and the cell gets neither a blank nor
    // a count; give() refills the slots each round.
    for (int ground : {TILEGRASS, TILEROCK, TILEWATER}) {
        cell(LAYERGROUND) = ground;
        give({PLANKE, PLANKE});
        combine(0, 1);
        EXPECT_EQ(inv()[0], PLANKE) << ground;
        EXPECT_EQ(inv()[1], PLANKE);
        EXPECT_EQ(cell(LAYEROBJECT), 0);
        EXPECT_EQ(cell(LAYERTIMER), 0);
    }
    // The planks left from the last round combine once the ground is sand and start a blank with
    // count 1.
    cell(LAYERGROUND) = TILESAND;
    combine(0, 1);
    EXPECT_EQ(inv()[0], 0);
    EXPECT_EQ(inv()[1], 0);
    EXPECT_EQ(cell(LAYEROBJECT), FLOSSROHLING);
    EXPECT_EQ(cell(LAYERTIMER), 1);
    EXPECT_TRUE(picksCleared());
}

class HammerOnStonePick : public RulesTest, public ::testing::WithParamInterface<StoneRoll> {};

TEST_P(HammerOnStonePick, RollDecidesWhatTheStoneBecomes) {
    // Stone picked first: its slot still receives the hammer.
    give({STEINBROCKEN, HAMMER});
    // StoneRoll and kStoneRolls come from the fixture; each entry pairs a queued roll with what
    // the stone becomes and the message shown. The roll is drawn exactly once, asked with 100.
    rng.push({GetParam().roll});
    combine(0, 1);
    EXPECT_EQ(inv()[0], HAMMER);
    EXPECT_EQ(inv()[1], GetParam().becomes);
    EXPECT_EQ(texts(), Strings{GetParam().text});
    EXPECT_EQ(durations(), std::vector<int>{1000});
    EXPECT_EQ(rng.asked(), std::vector<int>{100});
}

INSTANTIATE_TEST_SUITE_P(, HammerOnStonePick, ::testing::ValuesIn(kStoneRolls), rollName);

TEST_F(RulesTest, HammerOnStoneInTheInventoryHasNoCoolDown) {
    give({HAMMER, STEINBROCKEN});
    // Rolls 70 and 70 leave the stone as it is, and 5 removes it. All three combinations run at
    // the same clock time and each still draws a roll, so a stone in the inventory gets no rest,
    // unlike a stone on the cell.
    rng.push({70, 70, 5});
    combine(0, 1);
    combine(0, 1);
    EXPECT_EQ(inv()[1], STEINBROCKEN);
    combine(0, 1);
    EXPECT_EQ(inv()[0], HAMMER);
    EXPECT_EQ(inv()[1], 0);
    // Each combination shows one message, whatever its roll decided.
    EXPECT_EQ(messageList.size(), 3u);
}

TEST_F(RulesTest, CombinationWithSoundOffIsSilent) {
    // soundOn = 0 silences the confirm sound but leaves the combination itself working.
    soundOn = 0;
    give({FARNE, FARNE});
    combine(0, 1);
    EXPECT_EQ(inv()[0], SEGELSTUECK);
    EXPECT_TRUE(sounds().empty());
}
