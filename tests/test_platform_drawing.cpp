// Drawing into the offscreen frame, checked on read-back pixels: blend
// modes, tint, rotation, scale and the two kinds of font.
#include <filesystem>
#include <functional>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/picture.h"
#include "support/alloc_ceiling.h"
#include "support/datatree.h"
#include "support/harness.h"

using testing_support::HeadlessTest;

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u,
                   kBlue = 0xFF0000FFu;

plat::PicturePtr makePicture(int w, int h, bool centre, const std::function<uint32_t(int, int)>& at) {
    auto pic = std::make_shared<plat::Picture>();
    pic->width = pic->frameWidth = w;
    pic->height = pic->frameHeight = h;
    pic->centreHandle = centre;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pic->pixels.push_back(at(x, y));
    return pic;
}

// Red pixels of alpha 7F, 80, 40 and FF over white, drawn in a blend mode.
std::vector<uint32_t> redOverWhite(plat::BlendMode mode) {
    plat::setBlend(plat::BlendMode::Mask);
    plat::drawRect(0, 0, 20, 20);
    const uint32_t alphas[] = {0x7F, 0x80, 0x40, 0xFF};
    auto pic = makePicture(4, 1, false, [&](int x, int) { return alphas[x] << 24 | 0xFF0000u; });
    plat::setBlend(mode);
    plat::drawPicture(pic, 10, 10);
    std::vector<uint32_t> out;
    for (int x = 10; x < 14; ++x) out.push_back(plat::framePixel(x, 10));
    return out;
}

// Pixels lit (not black) in a rectangle of the frame.
int litPixels(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += plat::framePixel(x, y) != kBlack;
    return n;
}

}  // namespace

TEST_F(HeadlessTest, DrawingStartsInMaskMode) { EXPECT_EQ(plat::blend(), plat::BlendMode::Mask); }

TEST_F(HeadlessTest, MaskModeDropsWhatIsLessThanHalfOpaqueAndDrawsTheRestSolid) {
    EXPECT_EQ(redOverWhite(plat::BlendMode::Mask), (std::vector<uint32_t>{kWhite, kRed, kWhite, kRed}));
}

TEST_F(HeadlessTest, AlphaBlendingMixesByAlpha) {
    EXPECT_EQ(redOverWhite(plat::BlendMode::Alpha),
              (std::vector<uint32_t>{0xFFFF8080u, 0xFFFF7F7Fu, 0xFFFFBFBFu, kRed}));
}

TEST_F(HeadlessTest, OpeningTheDisplayAgainResetsTheDrawingState) {
    plat::setBlend(plat::BlendMode::Alpha);
    plat::setColor(10, 20, 30);
    plat::setScale(3, 3);
    plat::setRotation(45);
    plat::setFont(plat::loadFont(testing_support::shippedFont(), 20));
    plat::openDisplay(640, 480, 0, 60);
    EXPECT_EQ(plat::blend(), plat::BlendMode::Mask);
    EXPECT_EQ(plat::currentFont(), plat::builtinFont());
    plat::drawRect(5, 5, 2, 2);
    EXPECT_EQ(plat::framePixel(5, 5), kWhite);
    EXPECT_EQ(plat::framePixel(7, 7), kBlack);
}

TEST_F(HeadlessTest, TintComponentsAreLimitedAndMultiplyThePicture) {
    plat::setColor(300, -20, 128);
    plat::drawRect(10, 10, 2, 2);
    EXPECT_EQ(plat::framePixel(10, 10), 0xFFFF0080u);
    EXPECT_EQ(plat::framePixel(11, 11), 0xFFFF0080u);
    EXPECT_EQ(plat::framePixel(12, 12), kBlack);
    plat::drawPicture(makePicture(1, 1, false, [](int, int) { return kWhite; }), 20, 20);
    EXPECT_EQ(plat::framePixel(20, 20), 0xFFFF0080u);
}

TEST_F(HeadlessTest, RotationTurnsClockwiseAboutTheHandle) {
    // 16 x 16, red above blue, handle top-left at (100, 100). Turned a quarter
    // clockwise, its top edge lies along x = 100 and the picture hangs to the left.
    auto pic = makePicture(16, 16, false, [](int, int y) { return y < 8 ? kRed : kBlue; });
    plat::setRotation(90);
    plat::drawPicture(pic, 100, 100);
    EXPECT_EQ(plat::framePixel(97, 108), kRed);
    EXPECT_EQ(plat::framePixel(93, 102), kRed);
    EXPECT_EQ(plat::framePixel(86, 108), kBlue);
    EXPECT_EQ(plat::framePixel(86, 114), kBlue);
    EXPECT_EQ(litPixels(100, 84, 140, 100), 0);   // where a counter-clockwise turn would put it
    EXPECT_EQ(litPixels(100, 100, 140, 140), 0);  // where the unturned picture lies
    EXPECT_EQ(litPixels(84, 84, 100, 99), 0);
}

TEST_F(HeadlessTest, ScaleActsAboutACentredHandle) {
    // 8 x 8 quadrants, handle at the centre: scaled 2, it covers 92..107.
    auto pic = makePicture(8, 8, true, [](int x, int y) {
        return y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite);
    });
    plat::setScale(2, 2);
    plat::drawPicture(pic, 100, 100);
    EXPECT_EQ(plat::framePixel(93, 93), kRed);
    EXPECT_EQ(plat::framePixel(106, 93), kGreen);
    EXPECT_EQ(plat::framePixel(93, 106), kBlue);
    EXPECT_EQ(plat::framePixel(106, 106), kWhite);
    EXPECT_EQ(litPixels(92, 92, 108, 108), 16 * 16);
    EXPECT_EQ(litPixels(0, 0, 640, 480), 16 * 16);
}

TEST_F(HeadlessTest, ScaledPicturesAreSmoothed) {
    // A red/blue edge scaled up shows a mixed pixel between the two.
    auto pic = makePicture(2, 1, false, [](int x, int) { return x == 0 ? kRed : kBlue; });
    plat::setScale(8, 8);
    plat::drawPicture(pic, 0, 0);
    bool mixed = false;
    for (int x = 0; x < 16; ++x) {
        uint32_t p = plat::framePixel(x, 4);
        if (((p >> 16) & 0xFF) > 0 && (p & 0xFF) > 0) mixed = true;
    }
    EXPECT_TRUE(mixed);
}

TEST_F(HeadlessTest, BuiltinFontIsEightPixelsPerCharacter) {
    plat::FontPtr font = plat::currentFont();
    ASSERT_EQ(font, plat::builtinFont());
    EXPECT_EQ(plat::textWidth(font, ""), 0);
    EXPECT_EQ(plat::textWidth(font, "Wrackholm 1"), 88);
    plat::drawText("M", 40, 40);
    plat::drawText("MMMM", 40, 60);
    // Nothing outside the characters' cells of 8 x 10 pixels.
    EXPECT_EQ(litPixels(0, 0, 640, 480), litPixels(40, 40, 48, 50) + litPixels(40, 60, 72, 70));
    ASSERT_GT(litPixels(40, 40, 48, 50), 0) << "the built-in glyphs are blank";
    // Each character repeats the first one 8 pixels further right.
    for (int c = 0; c < 4; ++c)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(plat::framePixel(40 + 8 * c + x, 60 + y), plat::framePixel(40 + x, 40 + y));
}

TEST_F(HeadlessTest, TrueTypeFontRendersSmoothedText) {
    std::string path = testing_support::shippedFont();
    plat::FontPtr font = plat::loadFont(path, 32, true);
    ASSERT_TRUE(font);
    plat::setFont(font);
    plat::setBlend(plat::BlendMode::Alpha);
    plat::drawText("Hg", 100, 100);
    int width = plat::textWidth(font, "Hg");
    EXPECT_GT(width, 16);
    // Taller than the built-in font, drawn below and right of (x, y).
    int top = 480, bottom = -1, partial = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            uint32_t p = plat::framePixel(x, y);
            if (p == kBlack) continue;
            EXPECT_GE(x, 100);
            EXPECT_LT(x, 100 + width + 4);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            if (p != kWhite) ++partial;
        }
    EXPECT_GE(top, 100);
    EXPECT_GT(bottom - top, 20);
    EXPECT_GT(partial, 0) << "anti-aliased edges";
}

TEST_F(HeadlessTest, AFontThatCannotBeLoadedIsNull) {
    std::string dir = testing_support::tempDir();
    testing_support::writeFile(dir + "/junk.ttf", std::string(200, 'x'));
    EXPECT_EQ(plat::loadFont(dir + "/junk.ttf", 32), nullptr);
    EXPECT_EQ(plat::loadFont(dir + "/missing.ttf", 32), nullptr);
    // The shipped font followed by 3 GB (sparse): far beyond any font, so
    // it is refused without being read.
    const std::string huge = dir + "/huge.ttf";
    std::filesystem::copy_file(testing_support::shippedFont(), huge);
    std::filesystem::resize_file(huge, uint64_t(3) << 30);
    testing_support::AllocationCeiling ceiling(64 << 20);
    EXPECT_EQ(plat::loadFont(huge, 32), nullptr);
    EXPECT_LE(ceiling.largestRequest(), size_t(1) << 20);
}
