// Drawing of the castaway, its status icons, the inventory bar and the
// choice overlay, read back from the frame.
#include <cmath>

#include "player_fixtures.h"

using player_fixtures::CastawayTest;

namespace {

// ARGB8888 values with full alpha in the top byte, as plat::framePixel returns them.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

struct Rgb {
    int r, g, b;
};
// Splits a frame pixel into 0..255 components and drops its alpha.
Rgb at(int x, int y) {
    uint32_t p = plat::framePixel(x, y);
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}
// Components within one step of rounding.
::testing::AssertionResult near(Rgb got, Rgb want) {
    // A tolerance of one per component absorbs rounding in alpha blending.
    if (std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 && std::abs(got.b - want.b) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}
// Object frame f shows the colour (10 f, 200, 0).
Rgb objectColour(int frame) { return {10 * frame, 200, 0}; }

using player_fixtures::textPixels;
using player_fixtures::whitePixels;

class RenderTest : public CastawayTest {
protected:
    void SetUp() override {
        CastawayTest::SetUp();
        // Alpha blending is needed so the half-clear bar, the overlay and the icons mix with what
        // lies beneath.
        plat::setBlend(plat::BlendMode::Alpha);
        // Castaway: red upper half, blue lower half, so turns can be seen.
        imgBeings = player_fixtures::stripPicture(32, 32, 10, [](int) { return 0xFFFFFF00u; });
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) imgBeings->pixels[size_t(y) * imgBeings->width + x] = y < 16 ? kRed : kBlue;
        imgFoodState = player_fixtures::stripPicture(32, 32, 2, [](int) { return kWhite; });
        // Each of the 23 frames has its own colour, so the frame drawn can be read back: frame 12
        // is (120, 200, 0).
        imgObjects = player_fixtures::stripPicture(32, 32, 23, [](int f) {
            Rgb c = objectColour(f);
            return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
        });
        imgSelector = player_fixtures::solidPicture(8, 8, kWhite);
    }
    // The combine overlay after a first pick of the coconut in slot 3.
    void drawCoconutPickedInSlot3(int cursor) {
        gameState = STATECHOOSECOMBINE;
        player->inventory[3] = KOKOSNUSS;
        player->combine1 = KOKOSNUSS;
        player->combine1slot = 3;
        player->chosen = cursor;
        player->renderInventory();
    }
};

// ---- the castaway -------------------------------------------------------------

struct PlaceCase {
    // A map cell and the frame pixel where the castaway's 32-pixel picture should be centred.
    int x, y, px, py;
};

class CastawayPlace : public RenderTest, public ::testing::WithParamInterface<PlaceCase> {};

// Corner pixels of the picture's red top and blue bottom, plus one pixel just past its right edge
// and one just above it, which must stay black.
TEST_P(CastawayPlace, StandsOnItsCellOfTheView) {
    const PlaceCase c = GetParam();
    player->SetPos(c.x, c.y);
    player->Render();
    // The frame covers px - 16 .. px + 15 and py - 16 .. py + 15.
    EXPECT_EQ(plat::framePixel(c.px + 15, c.py - 16), kRed);
    EXPECT_EQ(plat::framePixel(c.px - 16, c.py - 1), kRed);
    EXPECT_EQ(plat::framePixel(c.px - 16, c.py + 15), kBlue);
    EXPECT_EQ(plat::framePixel(c.px + 16, c.py), kBlack);
    EXPECT_EQ(plat::framePixel(c.px, c.py - 17), kBlack);
}

// The numbers fit a view 20 cells wide and 15 high that keeps the castaway at view cell (10, 8)
// until the map edge stops it: at x 60, 60 - 10 = 50 is held at 44 = 64 - 20, so px = (60 - 44) *
// 32 = 512.
INSTANTIATE_TEST_SUITE_P(Cells, CastawayPlace,
                         ::testing::Values(PlaceCase{30, 30, 320, 256}, PlaceCase{3, 60, 96, 352},
                                           PlaceCase{9, 7, 288, 224}, PlaceCase{60, 20, 512, 256}),
                         [](const auto& i) { return "cell" + std::to_string(i.param.x) + "x" + std::to_string(i.param.y); });

// Centred on pixel (0, 0), only the picture's lower right quarter lands in the frame, and it is
// blue.
TEST_F(RenderTest, CornerCastawayShowsOnlyAQuarter) {
    player->SetPos(0, 0);
    player->Render();
    EXPECT_EQ(plat::framePixel(0, 0), kBlue);
    EXPECT_EQ(plat::framePixel(15, 15), kBlue);
    EXPECT_EQ(plat::framePixel(16, 5), kBlack);
    EXPECT_EQ(plat::framePixel(5, 16), kBlack);
}

// At (63, 63) the centre is (608, 448), so the picture covers rows 432..463 and crosses the bar's
// rows 420..459. Bar grey over blue gives (64, 64, 192), as 128 at half over 255 gives about 192;
// row 462 lies below the bar and stays pure blue.
TEST_F(RenderTest, FarCornerCastawayLiesPartlyUnderTheBar) {
    player->SetPos(63, 63);
    player->Render();
    EXPECT_EQ(plat::framePixel(608, 462), kBlue);                // below the bar
    EXPECT_TRUE(near(at(608, 450), {64, 64, 192}));             // under the half-clear bar
    EXPECT_TRUE(near(at(592, 432), {192, 64, 64}));
    EXPECT_EQ(plat::framePixel(591, 462), kBlack);
}

// At 90 degrees the red half lies right of the centre; at 180 it lies below, so angles turn
// clockwise.
TEST_F(RenderTest, RotationTurnsClockwise) {
    player->rotation = 90;  // the red top now points east
    player->Render();
    EXPECT_EQ(plat::framePixel(330, 256), kRed);
    EXPECT_EQ(plat::framePixel(310, 256), kBlue);
    plat::clearFrame();
    player->rotation = 180;
    player->Render();
    EXPECT_EQ(plat::framePixel(320, 266), kRed);
    EXPECT_EQ(plat::framePixel(320, 246), kBlue);
}

// ---- status icons ---------------------------------------------------------------

struct TintCase {
    int hunger, durst;
    Rgb hungerIcon, thirstIcon;
};

class StatusTint : public RenderTest, public ::testing::WithParamInterface<TintCase> {};

// The icons are white drawn at 0.8 over black, 204. Green and blue scale by 255 minus the value,
// held in 0..255: hunger 100 gives 155 * 0.8 = 124, thirst 180 gives 75 * 0.8 = 60, and hunger 300
// gives 0.
TEST_P(StatusTint, IconsRedden) {
    const TintCase c = GetParam();
    player->hunger = c.hunger;
    player->durst = c.durst;
    player->Render();
    // Alpha 0.8 over black.
    EXPECT_TRUE(near(at(530, 40), c.hungerIcon));
    EXPECT_TRUE(near(at(600, 40), c.thirstIcon));
}

INSTANTIATE_TEST_SUITE_P(Values, StatusTint,
                         ::testing::Values(TintCase{0, 0, {204, 204, 204}, {204, 204, 204}},
                                           TintCase{100, 180, {204, 124, 124}, {204, 60, 60}},
                                           TintCase{300, -150, {204, 0, 0}, {204, 204, 204}}),
                         [](const auto& i) { return "case" + std::to_string(i.index); });

// Each icon is 64 pixels wide: hunger covers x 518..581 and thirst x 558..621. In the overlap,
// thirst's white at 0.8 over red 204 gives 204 + 0.2 * 204, about 245, so thirst is drawn second.
TEST_F(RenderTest, IconsCoverTwiceTheirSizeAndThirstLiesOnTop) {
    player->hunger = 300;
    player->Render();
    EXPECT_EQ(plat::framePixel(517, 40), kBlack);
    EXPECT_TRUE(near(at(518, 8), {204, 0, 0}));
    EXPECT_TRUE(near(at(621, 71), {204, 204, 204}));
    EXPECT_EQ(plat::framePixel(622, 40), kBlack);
    EXPECT_EQ(plat::framePixel(600, 72), kBlack);
    EXPECT_TRUE(near(at(570, 40), {245, 204, 204}));  // white at 0.8 over the red icon
}

// ---- inventory bar ----------------------------------------------------------------

TEST_F(RenderTest, EmptyInventoryDrawsOnlyTheGreyBar) {
    // The bar fills rows 420..459 across the full width with 64 grey; the rows just above and
    // below stay black.
    player->Render();
    EXPECT_EQ(plat::framePixel(0, 419), kBlack);
    for (int x : {0, 32, 330, 639}) {
        EXPECT_TRUE(near(at(x, 420), {64, 64, 64}));
        EXPECT_TRUE(near(at(x, 459), {64, 64, 64}));
    }
    EXPECT_EQ(plat::framePixel(32, 460), kBlack);
}

TEST_F(RenderTest, SlotsShowTheirObjectsHalfClear) {
    // Object n is drawn with frame n - 1 at alpha 0.6 over the bar's 64, in 64-pixel slots centred
    // at 32 + 64 * slot. Frame 12 (120, 200, 0) becomes (98, 146, 26).
    player->inventory[0] = 13;
    player->inventory[9] = 5;
    player->Render();
    auto over = [](Rgb c) {
        return Rgb{int(std::lround(c.r * 0.6 + 64 * 0.4)), int(std::lround(c.g * 0.6 + 64 * 0.4)),
                   int(std::lround(c.b * 0.6 + 64 * 0.4))};
    };
    EXPECT_TRUE(near(at(32, 440), over(objectColour(12))));
    EXPECT_TRUE(near(at(16, 424), over(objectColour(12))));
    EXPECT_TRUE(near(at(608, 440), over(objectColour(4))));
    EXPECT_TRUE(near(at(96, 440), {64, 64, 64}));  // slot 1 is empty
}

// After a turned, tinted Render(), a plain rect comes out white, 2 x 2, and a picture comes out
// unturned: Render() puts colour, alpha, scale and rotation back.
TEST_F(RenderTest, LeavesTheDrawingStateAtItsDefaults) {
    player->rotation = 270;
    player->hunger = 200;
    player->Render();
    plat::clearFrame();
    plat::drawRect(100, 100, 2, 2);  // white at alpha 1 and scale 1
    EXPECT_EQ(plat::framePixel(101, 101), kWhite);
    EXPECT_EQ(plat::framePixel(102, 102), kBlack);
    plat::drawPicture(imgBeings, 200, 200, 0);  // unturned
    EXPECT_EQ(plat::framePixel(200, 190), kRed);
}

// ---- choice overlay ---------------------------------------------------------------

TEST_F(RenderTest, OverlayOnlyInTheChoiceStates) {
    // Outside the three choice states renderInventory() leaves the frame black at (5, 5); inside
    // them it darkens the whole frame to 64.
    for (int state : {STATEPLAY, STATENEWGAME, STATETITLEMENU, STATEDEADHUNGER, STATEQUIT}) {
        gameState = state;
        player->renderInventory();
        EXPECT_EQ(plat::framePixel(5, 5), kBlack) << state;
    }
    for (int state : {STATECHOOSEUSE, STATECHOOSECOMBINE, STATECHOOSEDROP}) {
        plat::clearFrame();
        gameState = state;
        player->renderInventory();
        EXPECT_TRUE(near(at(5, 5), {64, 64, 64})) << state;
    }
}

TEST_F(RenderTest, OverlayDarkensBandsAndShowsTheCursorSlot) {
    // The name's expected white pixels when it is drawn at the left edge of slot 2 (2 * 64 = 128),
    // rows 260..270.
    const auto name = textPixels({{"Kokosnuss", 128, 260}}, 260, 270);
    gameState = STATECHOOSEUSE;
    player->inventory[2] = KOKOSNUSS;
    player->chosen = 2;
    player->renderInventory();
    // Rows 220..259 form a lighter band (115) inside the darkened frame.
    EXPECT_TRUE(near(at(5, 219), {64, 64, 64}));
    EXPECT_TRUE(near(at(5, 220), {115, 115, 115}));
    EXPECT_TRUE(near(at(5, 259), {115, 115, 115}));
    EXPECT_TRUE(near(at(5, 260), {64, 64, 64}));
    // The slot's object keeps its full colour here, unlike the half-clear bar; the selector sits
    // at the slot centre, 128 + 32 = 160.
    EXPECT_TRUE(near(at(144, 228), objectColour(KOKOSNUSS - 1)));  // the object, unclouded
    EXPECT_EQ(plat::framePixel(160, 240), kWhite);                 // the selector on it
    EXPECT_EQ(whitePixels(260, 270), name);          // from the slot's left edge
    EXPECT_TRUE(whitePixels(200, 215).empty());  // no pick line outside the combine choice
}

// The selector still marks empty slot 9 at x 608, but no name is written.
TEST_F(RenderTest, EmptyCursorSlotShowsNoName) {
    gameState = STATECHOOSEDROP;
    player->chosen = 9;
    player->renderInventory();
    EXPECT_EQ(plat::framePixel(608, 240), kWhite);
    EXPECT_TRUE(whitePixels(260, 270).empty());
}

TEST_F(RenderTest, FirstPickIsMarkedGreenAndNamedCentred) {
    // "Ausgewaehlt: Kokosnuss" has 22 characters: x = 320 - 88 = 232.
    const auto picked = textPixels({{"Ausgewaehlt: Kokosnuss", 232, 204}}, 200, 215);
    drawCoconutPickedInSlot3(5);
    // The green mark sits at the centre of picked slot 3 (3 * 64 + 32 = 224); the white cursor
    // sits at slot 5's centre, 352.
    EXPECT_EQ(plat::framePixel(224, 240), 0xFF00FF00u);
    EXPECT_EQ(plat::framePixel(352, 240), kWhite);
    EXPECT_EQ(whitePixels(200, 215), picked);
}

// With the cursor on the picked slot, the white selector is drawn over the green one.
TEST_F(RenderTest, CursorOnThePickedSlotHidesTheGreenSelector) {
    drawCoconutPickedInSlot3(3);
    EXPECT_EQ(plat::framePixel(224, 240), kWhite);
}

}  // namespace
