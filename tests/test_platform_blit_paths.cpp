// The fast drawing paths against the reference drawing, byte for byte: each
// case is drawn both ways over the same busy background and every pixel of
// the frame is compared. The mixing arithmetic is checked on its own against
// the double formula.
#include <cstdio>
#include <functional>
#include <random>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/picture.h"
#include "platform/src/blend.h"
#include "support/datatree.h"
#include "support/harness.h"

using testing_support::HeadlessTest;

namespace {

// Turns reference drawing on or off for one scope and always turns it off on leaving, so the next
// draw starts in fast mode.
struct ReferenceDrawing {
    explicit ReferenceDrawing(bool on) { plat::test::setReferenceDrawing(on); }
    ~ReferenceDrawing() { plat::test::setReferenceDrawing(false); }
};

// A deterministic hash of position and seed: the same inputs always give the same pixel, and
// neighbours differ, so a misplaced pixel shows.
uint32_t hashed(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// A strip of frames of w x h; at(x, y) gives the pixel of the whole strip.
plat::PicturePtr strip(int w, int h, int frames, bool centre, const std::function<uint32_t(int, int)>& at) {
    // Pixels are stored row by row across the whole strip, so frame k covers columns k*w to
    // k*w+w-1; e.g. 24 x 20 with 3 frames is 72 wide and holds 1440 pixels.
    auto pic = std::make_shared<plat::Picture>();
    pic->width = w * frames;
    pic->height = pic->frameHeight = h;
    pic->frameWidth = w;
    pic->frameCount = frames;
    pic->centreHandle = centre;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < pic->width; ++x) pic->pixels.push_back(at(x, y));
    return pic;
}

struct PictureKind {
    const char* name;
    plat::PicturePtr picture;
};

// Opaque, keyed (alpha 0 or 255), every alpha from 0 to 255, and alpha
// about the mask mode's threshold; odd sizes, both kinds of handle.
std::vector<PictureKind> pictureKinds() {
    auto rgb = [](int x, int y) { return hashed(uint32_t(x), uint32_t(y), 1) & 0xFFFFFFu; };
    // rgb keeps only the low 24 bits, so each kind sets alpha itself. Keyed pixels with (x+y)%3 ==
    // 0 are fully clear, and the rest are opaque. In the alpha kind's first frame, (y*16+x)&0xFF
    // takes each value from 0 to 255 exactly once. The mask kind's alphas run from 120 to 136.
    return {
        {"opaque", strip(24, 20, 3, false, [&](int x, int y) { return 0xFF000000u | rgb(x, y); })},
        {"keyed", strip(24, 20, 3, true,
                        [&](int x, int y) { return (x + y) % 3 ? 0xFF000000u | rgb(x, y) : 0u; })},
        {"alpha", strip(16, 16, 2, true,
                        [&](int x, int y) { return uint32_t((y * 16 + x) & 0xFF) << 24 | rgb(x, y); })},
        {"mask", strip(17, 15, 2, false,
                       [&](int x, int y) { return uint32_t(120 + (x * 7 + y) % 17) << 24 | rgb(x, y); })},
    };
}

// Position, scale on each axis and rotation in degrees, passed as they stand to the drawing state.
struct Geometry {
    const char* name;
    double x, y, sx, sy, rotation;
};

// Places in the small frame of the table tests, kW x kH.
constexpr int kW = 200, kH = 150;
// Covers clipping at each edge and corner, half and near-half positions, a picture wholly outside,
// turns equal to none (360) or past a whole turn (450), and a zero x scale.
const Geometry kGeometries[] = {
    {"inside", 100, 70, 1, 1, 0},
    {"cut left", -7, 50, 1, 1, 0},
    {"cut right", 190, 60, 1, 1, 0},
    {"cut top", 50, -9, 1, 1, 0},
    {"cut bottom", 70, 140, 1, 1, 0},
    {"cut top-left corner", -5, -6, 1, 1, 0},
    {"cut bottom-right corner", 193, 145, 1, 1, 0},
    {"half pixels", 100.5, 99.5, 1, 1, 0},
    {"fractions", 120.49, 50.51, 1, 1, 0},
    {"outside", 300, 100, 1, 1, 0},
    {"a whole turn", 120, 30, 1, 1, 360},
    {"scale 2", 150, 40, 2, 2, 0},
    {"scale 2 cut bottom-left", -10, 140, 2, 2, 0},
    {"scale 2 at fractions", 100.3, 99.7, 2, 2, 0},
    {"scale 3 by 0.5", 100, 70, 3, 0.5, 0},
    {"scale 0.5", 100, 70, 0.5, 0.5, 0},
    {"scale 7", 0, 0, 7, 7, 0},
    {"scale 7 cut right", 150, 60, 7, 7, 0},
    {"quarter turn", 100, 70, 1, 1, 90},
    {"half turn", 100, 70, 1, 1, 180},
    {"turn 450", 100, 70, 1, 1, 450},
    {"turn -30 scale 1.5", 100, 70, 1.5, 1.5, -30},
    {"turn 45 cut right", 194, 100, 1, 1, 45},
    {"turn 90 scale 2 cut top", 50, 3, 2, 2, 90},
    {"scale 0", 100, 70, 0, 1, 0},
};

struct Tint {
    int r, g, b;
};
// Neighbours differ in one channel too, so a tint remembered by halves shows.
const Tint kTints[] = {{255, 255, 255}, {255, 155, 155}, {255, 155, 0}, {0, 255, 0}, {128, 128, 128}};
// Includes 0, which must draw nothing, and 0.123, an alpha whose products with 255 are not whole
// numbers.
const double kAlphas[] = {1, 0.8, 0.6, 0.5, 0.3, 0.123, 0};
const plat::BlendMode kBlends[] = {plat::BlendMode::Mask, plat::BlendMode::Alpha};

// The longest name built here is under 40 characters, well inside the 96-byte buffer.
std::string stateName(plat::BlendMode blend, double alpha, const Tint& t) {
    char s[96];
    std::snprintf(s, sizeof s, "%s alpha %g tint (%d,%d,%d)", blend == plat::BlendMode::Mask ? "mask" : "alpha",
                  alpha, t.r, t.g, t.b);
    return s;
}

class BlitPathTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        useFrame(kW, kH);
    }

    // Reopens the display at w x h and rebuilds an opaque hashed background of the same size, so
    // every frame pixel has a known, varied value before each drawing.
    void useFrame(int w, int h) {
        plat::openDisplay(w, h, 0, 60);
        background = strip(w, h, 1, false,
                           [](int x, int y) { return 0xFF000000u | (hashed(uint32_t(x), uint32_t(y), 7) & 0xFFFFFF); });
    }

    // The state is reset and the background drawn before the guard is created, so the background
    // is always drawn the fast way and is identical for both drawings; only how() runs in the
    // chosen mode.
    void draw(bool reference, const std::function<void()>& how, std::vector<uint32_t>& into) {
        plat::resetDrawState();
        plat::drawPicture(background, 0, 0);
        ReferenceDrawing mode(reference);
        how();
        const uint32_t* f = plat::framePixels();
        into.assign(f, f + size_t(plat::displayWidth()) * plat::displayHeight());
    }

    // Draws the case both ways; true when every byte of the frame agrees.
    bool same(const std::string& name, const std::function<void()>& how) {
        // The fast drawing goes first and both results stay in the members, so a caller can
        // inspect fast afterwards.
        draw(false, how, fast);
        draw(true, how, reference);
        if (fast == reference) return true;
        // count++ == 0 holds only at the first difference, so first keeps that index while count
        // totals them all; e.g. with w 200, index 403 is reported as (3, 2).
        size_t first = 0, count = 0;
        for (size_t i = 0; i < fast.size(); ++i)
            if (fast[i] != reference[i] && count++ == 0) first = i;
        const int w = plat::displayWidth();
        ADD_FAILURE() << name << ": " << count << " pixels differ, first at (" << first % w << ", " << first / w
                      << "): fast " << std::hex << fast[first] << ", reference " << reference[first];
        // failures accumulates over the whole test; from the 20th failure on this returns false,
        // so the callers' loops stop instead of flooding the output.
        return ++failures < 20;
    }

    plat::PicturePtr background;
    std::vector<uint32_t> fast, reference;
    int failures = 0;
};

// Colour and background pairs whose integer mix at coverage a differs from the double formula.
long wrongMixes(double a) {
    // The Mix for coverage a is built once, then all 65536 pairs of colour c and background d are
    // compared with mixExact.
    const plat::internal::Mix m = plat::internal::mixOf(a);
    long wrong = 0;
    for (int c = 0; c < 256; ++c)
        for (int d = 0; d < 256; ++d) wrong += plat::internal::mixChannel(c, d, m) != plat::internal::mixExact(c, d, a);
    return wrong;
}

}  // namespace

TEST(Mixing, IntegerMixingGivesTheDoubleFormulaForTheGamesAlphasExhaustively) {
    // Coverage pa / 255 times the drawing alpha, for every colour, background and pa.
    for (double alpha : {1.0, 0.8, 0.6, 0.5}) {
        long wrong = 0;
        for (int pa = 1; pa < 256; ++pa)
            if (pa / 255.0 * alpha < 1) wrong += wrongMixes(pa / 255.0 * alpha);
        EXPECT_EQ(wrong, 0) << "alpha " << alpha;
    }
}

TEST(Mixing, IntegerMixingGivesTheDoubleFormulaForAnyCoverage) {
    // Sums that land on or next to a half are where rounding can go astray:
    // coverages of few binary digits, and random ones.
    std::vector<double> coverages;
    // Multiples of 1/64 have few binary digits, so c*a + d*(1-a) often lands exactly on a half.
    for (int k = 1; k < 64; ++k) coverages.push_back(k / 64.0);
    std::mt19937_64 gen(12345);
    std::uniform_real_distribution<double> any(0.0, 1.0);
    for (int k = 0; k < 40; ++k) coverages.push_back(any(gen));
    // The doubles right next to 0.5 and 1, and a tiny coverage, are the other places where
    // rounding can tip.
    coverages.push_back(std::nextafter(0.5, 1.0));
    coverages.push_back(std::nextafter(0.5, 0.0));
    coverages.push_back(std::nextafter(1.0, 0.0));
    coverages.push_back(1e-9);
    for (double a : coverages) EXPECT_EQ(wrongMixes(a), 0) << "coverage " << a;
    std::uniform_int_distribution<int> byte(0, 255);
    long wrong = 0;
    // Two million random coverage, colour and background triples reach values that the fixed lists
    // above do not.
    for (int k = 0; k < 2000000; ++k) {
        double a = any(gen);
        int c = byte(gen), d = byte(gen);
        wrong += plat::internal::mixChannel(c, d, plat::internal::mixOf(a)) != plat::internal::mixExact(c, d, a);
    }
    EXPECT_EQ(wrong, 0);
}

// One test per kind of picture, so that each runs on its own.
class PictureKindTest : public BlitPathTest, public ::testing::WithParamInterface<int> {};

// 25 places x 2 blends x 7 alphas x 5 tints gives 1750 comparisons for each kind; the loop ends
// once same reports too many failures.
TEST_P(PictureKindTest, PicturesInEveryStateMatchTheReference) {
    const PictureKind kind = pictureKinds()[size_t(GetParam())];
    for (const Geometry& geo : kGeometries)
        for (plat::BlendMode blend : kBlends)
            for (double alpha : kAlphas)
                for (const Tint& tint : kTints) {
                    std::string name = std::string(kind.name) + ", " + geo.name + ", " + stateName(blend, alpha, tint);
                    bool more = same(name, [&] {
                        plat::setBlend(blend);
                        plat::setAlpha(alpha);
                        plat::setColor(tint.r, tint.g, tint.b);
                        plat::setScale(geo.sx, geo.sy);
                        plat::setRotation(geo.rotation);
                        // Frame 1 is drawn, so a wrong offset into the strip shows as wrong
                        // pixels.
                        plat::drawPicture(kind.picture, geo.x, geo.y, 1);
                    });
                    if (!more) return;
                }
}

// One instance for each entry of pictureKinds, named after the kind.
INSTANTIATE_TEST_SUITE_P(Kinds, PictureKindTest, ::testing::Range(0, int(pictureKinds().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(pictureKinds()[size_t(info.param)].name);
                         });

TEST_F(BlitPathTest, AScaledPictureDrawnAgainInAnotherStateMatchesTheReference) {
    // A first state, then one part of it changed, then the first again, and
    // so on: nothing the fast drawing made for one state may show in
    // another. The picture is cut at the right edge, so a wider frame shows
    // more of it.
    struct Step {
        const char* name;
        plat::BlendMode blend;
        double alpha;
        Tint tint;
        double sx, sy, rotation, x, y;
        int frame, frameWidth;
    };
    const auto A = plat::BlendMode::Alpha, M = plat::BlendMode::Mask;
    const Tint W{255, 255, 255};
    const Step steps[] = {
        {"red", A, 1, {0, 255, 255}, 2, 2, 0, 190.25, 70, 1, kW},
        {"green", A, 1, {255, 0, 255}, 2, 2, 0, 190.25, 70, 1, kW},
        {"blue", A, 1, {255, 255, 0}, 2, 2, 0, 190.25, 70, 1, kW},
        {"alpha", A, 0.6, W, 2, 2, 0, 190.25, 70, 1, kW},
        {"blend", M, 1, W, 2, 2, 0, 190.25, 70, 1, kW},
        {"scale x", A, 1, W, 3, 2, 0, 190.25, 70, 1, kW},
        {"scale y", A, 1, W, 2, 3, 0, 190.25, 70, 1, kW},
        {"turn", A, 1, W, 2, 2, 30, 190.25, 70, 1, kW},
        {"across", A, 1, W, 2, 2, 0, 189.25, 70, 1, kW},
        {"down", A, 1, W, 2, 2, 0, 190.25, 71, 1, kW},
        {"frame", A, 1, W, 2, 2, 0, 190.25, 70, 0, kW},
        {"wider frame", A, 1, W, 2, 2, 0, 190.25, 70, 1, 2 * kW},
    };
    // Each step is drawn right after this state, so anything the fast path kept from the first
    // drawing must not carry into the step.
    const Step first{"first", A, 1, W, 2, 2, 0, 190.25, 70, 1, kW};
    for (const PictureKind& kind : pictureKinds()) {
        auto drawStep = [&](const Step& s) {
            // The display is reopened only when the width changes; after "wider frame", the next
            // kind's first step goes back to kW.
            if (plat::displayWidth() != s.frameWidth) useFrame(s.frameWidth, kH);
            EXPECT_TRUE(same(std::string(kind.name) + ", " + s.name, [&] {
                plat::setBlend(s.blend);
                plat::setAlpha(s.alpha);
                plat::setColor(s.tint.r, s.tint.g, s.tint.b);
                plat::setScale(s.sx, s.sy);
                plat::setRotation(s.rotation);
                plat::drawPicture(kind.picture, s.x, s.y, s.frame);
            }));
        };
        for (const Step& s : steps) {
            drawStep(first);
            drawStep(s);
        }
    }
}

TEST_F(BlitPathTest, DrawingsThatPutNoPixelLeaveTheFrameAsItWas) {
    // Scaled or turned, with nothing left to put once the state is applied.
    auto opaque = strip(4, 4, 1, false, [](int, int) { return 0xFF3366CCu; });
    // Masking to 24 bits leaves alpha 0 everywhere, so this picture has nothing to put.
    auto clear = strip(24, 20, 2, true, [](int x, int y) { return hashed(uint32_t(x), uint32_t(y), 5) & 0xFFFFFFu; });
    const auto A = plat::BlendMode::Alpha, M = plat::BlendMode::Mask;
    const struct {
        const char* name;
        plat::PicturePtr picture;
        plat::BlendMode blend;
        double alpha, scale, rotation;
    } cases[] = {
        {"opaque, mask mode at alpha 0.25, scale 2", opaque, M, 0.25, 2, 0},
        {"opaque, alpha 0, scale 2", opaque, A, 0, 2, 0},
        {"transparent, scale 2", clear, A, 1, 2, 0},
        {"transparent, mask mode, turned 30", clear, M, 1, 1, 30},
        {"transparent, scale 1.5, turned 90", clear, A, 0.6, 1.5, 90},
    };
    for (const auto& c : cases) {
        auto how = [&] {
            plat::setBlend(c.blend);
            plat::setAlpha(c.alpha);
            plat::setScale(c.scale, c.scale);
            plat::setRotation(c.rotation);
            // 1 % frameCount picks frame 1 of the two-frame clear picture and frame 0 of the
            // one-frame opaque one.
            plat::drawPicture(c.picture, 100.5, 70.5, 1 % c.picture->frameCount);
        };
        EXPECT_TRUE(same(c.name, how));
        std::vector<uint32_t> untouched;
        // An empty drawing leaves only the background; fast still holds the case as drawn by same,
        // and the two must be equal.
        draw(false, [] {}, untouched);
        EXPECT_EQ(fast, untouched) << c.name;
    }
}

TEST_F(BlitPathTest, APictureGivenNewPixelsIsDrawnWithThem) {
    // What drawing learnt about the old pixels (opaque, the scaled result) no longer holds.
    auto pic = pictureKinds()[0].picture;
    auto keyed = pictureKinds()[1].picture;
    for (double scale : {1.0, 2.0}) {
        auto draw = [&] {
            plat::setScale(scale, scale);
            plat::drawPicture(pic, 40, 30, 1);
        };
        EXPECT_TRUE(same("before", draw));
        // keyed has the same size (24 x 20, 3 frames), so only the pixel values change, in a
        // buffer of their own.
        pic->pixels = plat::PixelBuffer(keyed->pixels);  // a new buffer, not a change in place
        EXPECT_TRUE(same("new pixels", draw));
        // Flipping the handle moves where the picture lands, so nothing placed for the old handle
        // may be reused.
        pic->centreHandle = !pic->centreHandle;
        EXPECT_TRUE(same("new handle", draw));
    }
}

TEST_F(BlitPathTest, TheEditorsEnlargedTerrainMatchesTheReference) {
    // A terrain picture with black keyed out, at scale 7 in mask mode, then the cells and texts over it.
    useFrame(640, 480);
    // Each 4 x 4 block shares one hash, and about one block in five is fully clear; at scale 7 the
    // 64 pixels span 448, so the texts at x 448 sit beside it.
    auto terrain = strip(64, 64, 1, false, [](int x, int y) {
        uint32_t h = hashed(uint32_t(x / 4), uint32_t(y / 4), 3);
        return h % 5 == 0 ? 0u : 0xFF000000u | (h & 0xFFFFFF);
    });
    // Two passes, so the second drawing also checks whatever the fast path kept from the first.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_TRUE(same("editor frame", [&] {
            plat::setScale(7, 7);
            plat::drawPicture(terrain, 0, 0);
            plat::setScale(1, 1);
            // (k*13) % 64 scatters one 7 x 7 cell per row across the 64 rows of the enlarged
            // terrain.
            for (int k = 0; k < 64; ++k) plat::drawRect(7 * ((k * 13) % 64), 7 * k, 7, 7);
            plat::drawText("Feuerstein", 448, 0);
            plat::drawText("Affenfell", 448, 300);
        }));
}

TEST_F(BlitPathTest, RectanglesInEveryStateMatchTheReference) {
    struct RectCase {
        const char* name;
        double x, y, w, h, sx, sy;
    };
    // Includes a size that reaches past every edge, fractional place and size, a scaled rectangle,
    // a negative width, and one wholly outside the frame.
    const RectCase rects[] = {
        {"inside", 10, 20, 30, 40, 1, 1},     {"a bar", 0, 120, 200, 20, 1, 1},
        {"whole frame", 0, 0, 200, 150, 1, 1}, {"cut at all edges", -5, -5, 300, 200, 1, 1},
        {"fractions", 10.5, 20.49, 7.3, 7.6, 1, 1}, {"scaled", 100, 100, 7, 7, 3, 2},
        {"negative size", 50, 50, -10, 10, 1, 1},   {"outside", 200, 0, 10, 10, 1, 1},
    };
    for (const RectCase& r : rects)
        for (plat::BlendMode blend : kBlends)
            for (double alpha : kAlphas)
                for (const Tint& tint : kTints)
                    if (!same(std::string("rect ") + r.name + ", " + stateName(blend, alpha, tint), [&] {
                            plat::setBlend(blend);
                            plat::setAlpha(alpha);
                            plat::setColor(tint.r, tint.g, tint.b);
                            plat::setScale(r.sx, r.sy);
                            plat::drawRect(r.x, r.y, r.w, r.h);
                        }))
                        return;
}

TEST_F(BlitPathTest, TextsInEveryStateMatchTheReference) {
    const std::string shipped = testing_support::shippedFont();
    const std::vector<std::pair<std::string, plat::FontPtr>> fonts = {{"built-in", plat::builtinFont()},
                                                                      {"smooth", plat::loadFont(shipped, 32, true)},
                                                                      {"sharp", plat::loadFont(shipped, 20, false)},
                                                                      {"small smooth", plat::loadFont(shipped, 17, true)}};
    // A font that fails to load would otherwise be set as a null font in every case.
    for (auto& [fontName, font] : fonts) ASSERT_TRUE(font) << fontName;
    const Geometry places[] = {{"inside", 10, 40, 1, 1, 0},    {"cut left", -13, 100, 1, 1, 0},
                               {"cut right", 150, 50, 1, 1, 0}, {"cut top", 30, -12, 1, 1, 0},
                               {"cut bottom", 30, 140, 1, 1, 0}, {"fractions", 10.5, 60.49, 1, 1, 0}};
    // Named copies: a lambda may not capture a structured binding in C++17.
    for (const auto& entry : fonts) {
        const std::string& fontName = entry.first;
        const plat::FontPtr& font = entry.second;
        for (const Geometry& at : places)
            for (plat::BlendMode blend : kBlends)
                for (double alpha : kAlphas)
                    for (const Tint& tint : kTints)
                        if (!same(fontName + " text " + at.name + ", " + stateName(blend, alpha, tint), [&] {
                                plat::setFont(font);
                                plat::setBlend(blend);
                                plat::setAlpha(alpha);
                                plat::setColor(tint.r, tint.g, tint.b);
                                // The text has parts below the baseline and tall signs, so the
                                // edges of each glyph get clipped in the cut places.
                                plat::drawText("Wrackholm gQ@|", at.x, at.y);
                            }))
                            return;
    }
}
