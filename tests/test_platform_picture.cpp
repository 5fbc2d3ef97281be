// PNG decoding into ARGB, black keying, frame cutting and handles.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <new>

#include "platform/display.h"
#include "platform/picture.h"
#include "support/alloc_ceiling.h"
#include "support/datatree.h"
#include "support/harness.h"

using testing_support::HeadlessTest;
using testing_support::tempDir;

namespace {

// Builds the path of a PNG fixture under the fixtures/png folder of TEST_SOURCE_DIR, so the tests
// do not depend on the working directory.
std::string fixture(const std::string& name) { return std::string(TEST_SOURCE_DIR) + "/fixtures/png/" + name; }

// One PNG fixture and what decoding it must give: its size and every pixel in row-major order, so
// pixel (x, y) sits at index y * width + x.
struct Format {
    const char* file;
    int width, height;
    std::vector<uint32_t> argb;     // as a pixel map: alpha FF without an alpha channel
    bool keyed;                     // no alpha channel: pure black turns transparent as a picture
};

// Calls at(x, y) with y in the outer loop and x in the inner one, giving the same row-major order
// the tests use for indexing, so argb[y * w + x] is the pixel at (x, y).
std::vector<uint32_t> rowsOf(int w, int h, const std::function<uint32_t(int, int)>& at) {
    std::vector<uint32_t> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) v.push_back(at(x, y));
    return v;
}

// Multiplying by 0x010101 copies v into the red, green and blue bytes under full alpha; for
// example v = 0x7F gives 0xFF7F7F7F. Only v in 0..255 keeps each byte in its own channel.
uint32_t grey(int v) { return 0xFF000000u | uint32_t(v) * 0x010101u; }

// Low-depth samples are scaled to 8 bits by the full-range factor: 2-bit values times 85 (3 gives
// 255), 4-bit values times 17 (15 gives 255), 1-bit values times 255. The palette tables give
// indices into the colours listed here.
std::vector<Format> formats() {
    const int bits1[] = {1, 0, 1, 1, 0, 0, 1, 0, 1, 1};
    const int grey2[2][5] = {{0, 1, 2, 3, 1}, {3, 3, 0, 2, 1}};
    const int grey4[2][5] = {{0, 1, 8, 15, 10}, {15, 0, 3, 3, 12}};
    const uint32_t pal2[4] = {0xFF010203, 0xFF28323C, 0xFF46505A, 0xFFFAF0E6};
    const int pal2Idx[2][5] = {{3, 2, 1, 0, 3}, {0, 0, 1, 2, 3}};
    const int pal4Idx[2][5] = {{15, 0, 7, 9, 1}, {2, 3, 4, 5, 6}};
    // Row 0 reads bits1 forward and row 1 reads it backward, so for example pixel (0, 1) is
    // bits1[9], which is 0.
    auto bit = [&](int x, int y) { return bits1[y == 0 ? x : 9 - x]; };
    return {
        {"rgba8.png", 3, 2, {0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFF000000, 0x7F123456, 0x01FFFFFF}, false},
        {"rgb8.png", 3, 1, {0xFF000000, 0xFF010000, 0xFF123456}, true},
        {"rgb8_trns.png", 2, 1, {0x000A141E, 0xFF000000}, false},
        {"pal8.png", 4, 1, {0xFF000000, 0xFF0A141E, 0xFFFFD800, 0xFF0A141E}, true},
        {"pal8_trns.png", 4, 1, {0xFF000000, 0x000A141E, 0x80C86432, 0xFFFFD800}, false},
        {"grey8.png", 3, 1, {0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF}, true},
        {"grey8_trns.png", 3, 1, {0xFF000000, 0x007F7F7F, 0xFFFFFFFF}, false},
        {"greya8.png", 2, 1, {0xFF000000, 0x40C8C8C8}, false},
        {"rgba16.png", 2, 1, {0xFF12ABFE, 0x8000807F}, false},
        {"rgb16.png", 2, 1, {0xFF000000, 0xFF12569A}, true},
        {"grey16.png", 2, 1, {0xFF808080, 0xFFFFFFFF}, true},
        {"rgb8_w7.png", 7, 2,
         rowsOf(7, 2,
                [](int x, int y) {
                    // The last column and the diagonal x == y are pure opaque black. Every other
                    // pixel has blue 0x11, so these are the only pixels that keying can turn
                    // transparent.
                    if (x == 6 || x == y) return 0xFF000000u;
                    // Red is x * 36, green is y * 100 and blue is 0x11; for example (1, 0) gives
                    // 0xFF240011 and (5, 1) gives 0xFFB46411.
                    return 0xFF000011u | uint32_t(x * 36) << 16 | uint32_t(y * 100) << 8;
                }),
         true},
        {"grey8_w9.png", 9, 2, rowsOf(9, 2, [](int x, int y) { return grey(x == 8 ? 0 : 30 * x + y + 1); }), true},
        {"grey1.png", 10, 2, rowsOf(10, 2, [&](int x, int y) { return grey(bit(x, y) * 255); }), true},
        {"grey2.png", 5, 2, rowsOf(5, 2, [&](int x, int y) { return grey(grey2[y][x] * 85); }), true},
        {"grey4.png", 5, 2, rowsOf(5, 2, [&](int x, int y) { return grey(grey4[y][x] * 17); }), true},
        {"pal1.png", 10, 2, rowsOf(10, 2, [&](int x, int y) { return bit(x, y) ? 0xFF0000FFu : 0xFFFF0000u; }), true},
        {"pal2.png", 5, 2, rowsOf(5, 2, [&](int x, int y) { return pal2[pal2Idx[y][x]]; }), true},
        {"pal4.png", 5, 2,
         rowsOf(5, 2,
                [&](int x, int y) {
                    uint32_t i = uint32_t(pal4Idx[y][x]);
                    // Red is i * 16, green is 255 - i * 16 and blue is i; for example index 15
                    // gives 0xFFF00F0F. The largest red, 240, still fits in its byte.
                    return 0xFF000000u | (i * 16) << 16 | (255 - i * 16) << 8 | i;
                }),
         true},
        {"interlaced.png", 9, 9,
         rowsOf(9, 9,
                [](int x, int y) {
                    // Alpha falls by one for each step in x or y, so pixel (0, 0) is 0xFF000000,
                    // which is opaque black. It must stay black because this format has alpha and
                    // is not keyed.
                    return uint32_t(255 - x - y) << 24 | uint32_t(x * 20) << 16 | uint32_t(y * 20) << 8 |
                           uint32_t((x + y) * 10);
                }),
         false},
    };
}

// Lets gtest name a failing parameter by its file name instead of dumping the struct's bytes.
void PrintTo(const Format& f, std::ostream* os) { *os << f.file; }

class PictureFormats : public HeadlessTest, public ::testing::WithParamInterface<Format> {};

}  // namespace

// Checks each pixel separately and prints the expected and actual values in hex with their
// coordinates, so a failure shows exactly which pixel is wrong.
TEST_P(PictureFormats, PixelMapReadsExactArgb) {
    const Format& f = GetParam();
    plat::PixelMap pm;
    std::string why;
    ASSERT_TRUE(plat::loadPixelMap(fixture(f.file), pm, &why)) << why;
    ASSERT_EQ(pm.width, f.width);
    ASSERT_EQ(pm.height, f.height);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            EXPECT_EQ(pm.pixel(x, y), f.argb[size_t(y) * f.width + x]) << std::hex << "at " << x << "," << y;
}

// A pixel map keeps the exact values. A picture turns only exact 0xFF000000 into 0, and only for
// formats without alpha; near-black or translucent black is kept as is.
TEST_P(PictureFormats, PictureKeysBlackOnlyWithoutAlpha) {
    const Format& f = GetParam();
    plat::PixelBuffer want(f.argb.begin(), f.argb.end());
    if (f.keyed)
        for (uint32_t& p : want)
            if (p == 0xFF000000u) p = 0;
    // Every way of loading a picture keys alike: whole, in frames, and read
    // first to be decoded later.
    plat::PicturePtr whole = plat::loadPicture(fixture(f.file));
    plat::PicturePtr framed = plat::loadFrames(fixture(f.file), f.width, f.height, 1);
    // readPicture only reads the encoded file here. decodePicture turns it into pixels further
    // down, and the result must match the other two routes.
    plat::EncodedPicturePtr file = plat::readPicture(fixture(f.file));
    ASSERT_TRUE(whole && framed && file);
    plat::PicturePtr decoded = plat::decodePicture(*file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(whole->pixels, want);
    EXPECT_EQ(framed->pixels, want);
    EXPECT_EQ(decoded->pixels, want);
    EXPECT_EQ(decoded->width, f.width);
    EXPECT_EQ(decoded->height, f.height);
}

// Test names are the file name up to its first dot; for example "rgb8_trns.png" becomes
// "rgb8_trns", which is a valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(Png, PictureFormats, ::testing::ValuesIn(formats()),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

namespace {
// A file that every loader must refuse, together with the reason it must give.
struct Refusal {
    std::string path;
    std::string reason;   // the whole reason, or its start when it ends in "("
    bool inBody = false;  // found only by decoding the pixels, not the header
};

// A want ending in "(" is matched as a prefix, so "broken (" accepts any message that starts that
// way; any other want must match whole. want must not be empty, because back() reads its last
// character.
bool reasonMatches(const std::string& why, const std::string& want) {
    return want.back() == '(' ? why.compare(0, want.size(), want) == 0 : why == want;
}
}  // namespace

TEST_F(HeadlessTest, PicturesThatCannotBeLoadedSayWhyAndAllocateNothingLarge) {
    std::string dir = testing_support::tempDir();
    std::string whole = testing_support::readFile(fixture("interlaced.png"));
    testing_support::writeFile(dir + "/truncated.png", whole.substr(0, whole.size() / 2));
    testing_support::writeFile(dir + "/garbage.png", "GIF89a and then nothing of use");
    testing_support::writeFile(dir + "/empty.png", "");
    std::filesystem::create_directories(dir + "/folder.png");
    // A FIFO with no writer would block an open that waits for one, so this case checks that
    // loaders refuse it without blocking.
    ASSERT_EQ(::mkfifo((dir + "/fifo.png").c_str(), 0600), 0);  // a load must not wait for a writer
    const std::vector<Refusal> cases = {
        {dir + "/missing.png", "no such file"},
        {dir + "/folder.png", "not a regular file"},
        {dir + "/fifo.png", "not a regular file"},
        {dir + "/empty.png", "not a PNG picture"},
        {dir + "/garbage.png", "not a PNG picture"},
        {dir + "/truncated.png", "broken (", true},
        {fixture("broken_idat.png"), "broken (", true},
        {fixture("zero_width.png"), "broken ("},
        {fixture("bad_depth.png"), "broken ("},
        {fixture("ihdr_crc.png"), "broken ("},
        {fixture("huge_16384.png"), "too large (16384 x 16384 pixels; at most 8192 x 8192)"},
        {fixture("wide_8193.png"), "too large (8193 x 1 pixels; at most 8192 x 8192)"},
        {fixture("tall_8193.png"), "too large (1 x 8193 pixels; at most 8192 x 8192)"},
        {fixture("claims_more.png"), "broken (8000 x 8000 pixels cannot fit in a file of 103 bytes)"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.path);
        // The ceiling is renewed for each case, so each loader's largest request is measured
        // against a single refusal.
        testing_support::AllocationCeiling ceiling(1 << 20);
        plat::PixelMap pm;
        std::string mapWhy, wholeWhy, framesWhy;
        EXPECT_FALSE(plat::loadPixelMap(c.path, pm, &mapWhy));
        EXPECT_EQ(plat::loadPicture(c.path, &wholeWhy), nullptr);
        // Frames of 1 x 1 starting at frame 0 are asked for, so any refusal comes from the file
        // itself and not from the frame request.
        EXPECT_EQ(plat::loadFrames(c.path, 1, 1, 1, 0, &framesWhy), nullptr);
        // A picture read to be decoded later is refused on reading when its
        // header says so, else when it is decoded.
        std::string readWhy, decodeWhy;
        // Only body faults, found while decoding the pixels, get past readPicture. Header faults
        // are refused here, with the same reason the direct loaders give.
        plat::EncodedPicturePtr file = plat::readPicture(c.path, &readWhy);
        EXPECT_EQ(file != nullptr, c.inBody);
        if (file) {
            EXPECT_EQ(plat::decodePicture(*file, &decodeWhy), nullptr);
        }
        EXPECT_PRED2(reasonMatches, mapWhy, c.reason);
        EXPECT_EQ(wholeWhy, mapWhy);
        EXPECT_EQ(framesWhy, mapWhy);
        // The reason to compare comes from the step that refused the file: decodePicture when the
        // read succeeded, readPicture otherwise.
        EXPECT_EQ(file ? decodeWhy : readWhy, mapWhy);
        // The check before a read refuses what the read would refuse.
        std::string checkWhy;
        // checkPicture looks only at what readPicture also checks, so it passes exactly the cases
        // whose fault lies in the pixel data.
        EXPECT_EQ(plat::checkPicture(c.path, &checkWhy), c.inBody);
        if (!c.inBody) {
            EXPECT_EQ(checkWhy, readWhy);
        }
        // No refusal may allocate more than 64 KiB, so an oversized header never turns into a
        // large buffer before it is rejected.
        EXPECT_LE(ceiling.largestRequest(), size_t(64 << 10));
    }
}

TEST_F(HeadlessTest, APictureFileOf64MiBIsReadToBeDecodedLaterAndOneByteMoreIsNot) {
    const std::string path = testing_support::tempDir() + "/big.png";
    std::filesystem::copy_file(fixture("rgb8.png"), path);
    // The size is 64 << 20 = 67108864 bytes plus one, which is the 67108865 in the expected
    // reason. Zeros after the image data make the file large without changing its header.
    std::filesystem::resize_file(path, (uint64_t(64) << 20) + 1);  // a picture with zeros after it
    testing_support::AllocationCeiling ceiling(1 << 20);
    std::string checkWhy, readWhy;
    EXPECT_FALSE(plat::checkPicture(path, &checkWhy));
    EXPECT_EQ(plat::readPicture(path, &readWhy), nullptr);
    EXPECT_EQ(checkWhy, "too large (67108865 bytes)");
    EXPECT_EQ(readWhy, checkWhy);
    EXPECT_LE(ceiling.largestRequest(), size_t(64 << 10));
    // Exactly 64 MiB is within the limit, so the same file passes once it is one byte shorter.
    std::filesystem::resize_file(path, uint64_t(64) << 20);
    EXPECT_TRUE(plat::checkPicture(path, &checkWhy)) << checkWhy;
}

// The size comes from the header even past the load limits, so 16384 x 16384 is reported here
// although loading it is refused.
TEST_F(HeadlessTest, TheHeaderAloneGivesThePictureSizeWhateverItIs) {
    const struct {
        const char* file;
        bool ok;
        int width, height;
    } cases[] = {{"huge_16384.png", true, 16384, 16384}, {"wide_8193.png", true, 8193, 1},
                 {"rgb8.png", true, 3, 1},              {"zero_width.png", false, 0, 0},
                 {"missing.png", false, 0, 0}};
    // A failed read must leave the width and height untouched at 0 and give a reason; a successful
    // one must leave the reason empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testing_support::AllocationCeiling ceiling(1 << 20);
        int w = 0, h = 0;
        std::string why;
        EXPECT_EQ(plat::readPictureSize(fixture(c.file), w, h, &why), c.ok) << why;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(why.empty(), c.ok) << why;
    }
}

TEST_F(HeadlessTest, APictureOfTheLargestSideLoads) {
    std::string why;
    plat::PicturePtr pic = plat::loadPicture(fixture("side_8192.png"), &why);
    ASSERT_TRUE(pic) << why;
    EXPECT_EQ(pic->width, 8192);
    EXPECT_EQ(pic->height, 1);
    // Grey 0 without alpha is opaque black, which keying turns into 0.
    EXPECT_EQ(pic->pixel(0, 0), 0u) << "grey without alpha: black is keyed";
    // The expected grey wraps every 256 pixels, so pixel 300 is grey 44.
    EXPECT_EQ(pic->pixel(300, 0), grey(300 % 256));
    EXPECT_EQ(pic->pixel(8191, 0), grey(8191 % 256));
}

TEST_F(HeadlessTest, AnAllocationThatFailsLeavesNothingOpenBehind) {
    // 8192 x 4096 pixels pass every check of the header; their 128 MB do
    // not fit under the ceiling. The file and libpng's structures must be
    // released on the way out (the leak checker of the sanitizer build sees
    // anything left).
    const std::string big = fixture("big_grey1.png");
    {
        // A 64 MiB ceiling is below the 8192 * 4096 * 4 = 128 MiB the whole picture needs, so each
        // full decode must throw bad_alloc.
        testing_support::AllocationCeiling ceiling(64 << 20);
        plat::PixelMap pm;
        EXPECT_THROW(plat::loadPixelMap(big, pm), std::bad_alloc);
        EXPECT_THROW(plat::loadPicture(big), std::bad_alloc);
        EXPECT_THROW(plat::loadFrames(big, 8192, 4096, 1), std::bad_alloc);
        // A 4096 x 4096 frame still needs the whole 8192 x 4096 strip decoded before it can be cut
        // out, so it fails the same way.
        EXPECT_THROW(plat::loadFrames(big, 4096, 4096, 1), std::bad_alloc) << "the cut of a frame";
        EXPECT_EQ(ceiling.largestRequest(), size_t(8192) * 4096 * 4);
    }
    // Frames of one row of the strip need only that row's memory.
    testing_support::AllocationCeiling ceiling(64 << 20);
    // Frames of 256 x 1024 give 32 frames per row of the strip. Starting at frame 64 and keeping
    // 32 takes exactly the third row, so only 8192 * 1024 * 4 = 32 MiB is decoded.
    plat::PicturePtr row = plat::loadFrames(big, 256, 1024, 32, 64);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->frameCount, 32);
    EXPECT_EQ(ceiling.largestRequest(), size_t(8192) * 1024 * 4);
    EXPECT_EQ(row->pixel(0, 0), 0u);
}

namespace {
// A 3 x 2 sheet of 32 x 32 frames, frame f filled with frameColour(f).
std::string writeSheet() {
    std::string path = testing_support::tempDir() + "/sheet.png";
    // Six frames, three to a row, give a sheet of 96 x 64 pixels.
    EXPECT_TRUE(testing_support::writeStrip(path, 6, 3));
    return path;
}
}  // namespace

TEST_F(HeadlessTest, FramesAreCutLeftToRightThenTopToBottom) {
    // Starting at frame 1 shifts the numbering, so frame f of the loaded picture is frame f + 1 of
    // the sheet.
    plat::PicturePtr pic = plat::loadFrames(writeSheet(), 32, 32, 4, 1);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->frameCount, 4);
    for (int f = 0; f < 4; ++f) {
        plat::clearFrame();
        plat::drawPicture(pic, 0, 0, f);
        EXPECT_EQ(plat::framePixel(0, 0), testing_support::frameColour(f + 1)) << f;
        EXPECT_EQ(plat::framePixel(31, 31), testing_support::frameColour(f + 1)) << f;
        // (32, 32) lies outside the 32 x 32 frame drawn at the origin, so it keeps the opaque
        // black left by clearFrame.
        EXPECT_EQ(plat::framePixel(32, 32), 0xFF000000u) << f;
    }
    // A frame the picture does not have draws nothing.
    plat::clearFrame();
    for (int f : {-1, 4, 99}) plat::drawPicture(pic, 0, 0, f);
    EXPECT_EQ(plat::framePixel(5, 5), 0xFF000000u);
}

TEST_F(HeadlessTest, KeptFramesLieInOneRowWhereverTheyComeFrom) {
    // A 3 x 3 sheet: whole rows of it are decoded in place, other choices cut.
    std::string path = testing_support::tempDir() + "/sheet9.png";
    ASSERT_TRUE(testing_support::writeStrip(path, 9, 3));
    // Each case gives the count asked for, the first frame and the number of frames kept. The
    // sheet has frames 0 to 8, so {5, 7, 2} keeps only 7 and 8, a start of 9 keeps none, and a
    // negative first frame or a count of zero or less still gives a picture, with no frames.
    const struct {
        int count, first, kept;
    } cases[] = {{3, 0, 3}, {3, 3, 3}, {3, 6, 3}, {2, 3, 2}, {4, 2, 4},
                 {5, 7, 2}, {3, 9, 0}, {1, -1, 0}, {0, 0, 0}, {-2, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " from " + std::to_string(c.first));
        plat::PicturePtr pic = plat::loadFrames(path, 32, 32, c.count, c.first);
        ASSERT_TRUE(pic);
        EXPECT_EQ(pic->frameCount, c.kept);
        EXPECT_EQ(pic->width, 32 * c.kept);
        EXPECT_EQ(pic->height, 32);
        plat::PixelBuffer want;
        // Column x of the result shows sheet frame first + x / 32, because the kept frames are
        // laid out side by side in one row.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32 * c.kept; ++x) want.push_back(testing_support::frameColour(c.first + x / 32));
        EXPECT_EQ(pic->pixels, want);
    }
    // An interlaced picture's middle rows, in place as well.
    plat::PicturePtr band = plat::loadFrames(fixture("interlaced.png"), 9, 3, 1, 1);
    // Frames of 9 x 3 starting at frame 1 are rows 3 to 5 of the 9 x 9 picture, which are pixels
    // 27 to 53 of the full expected list.
    ASSERT_TRUE(band);
    std::vector<uint32_t> all;
    for (const Format& f : formats())
        if (std::string(f.file) == "interlaced.png") all = f.argb;
    EXPECT_EQ(std::vector<uint32_t>(band->pixels.begin(), band->pixels.end()),
              std::vector<uint32_t>(all.begin() + 27, all.begin() + 54));
}

TEST_F(HeadlessTest, AStripKeepsOnlyTheFramesItHas) {
    // Ten frames are asked for but the sheet has six, so frameCount is 6 and frame 5 still draws.
    plat::PicturePtr pic = plat::loadFrames(writeSheet(), 32, 32, 10, 0);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->frameCount, 6);
    plat::drawPicture(pic, 0, 0, 5);
    EXPECT_EQ(plat::framePixel(10, 10), testing_support::frameColour(5));
}

TEST_F(HeadlessTest, HandleIsTopLeftOrCentreByTheSwitchAtLoading) {
    std::string path = writeSheet();
    plat::PicturePtr topLeft = plat::loadFrames(path, 32, 32, 1);
    // Only pictures loaded while the switch is on get the centred handle; each picture keeps the
    // handle it was loaded with.
    plat::setCentreHandle(true);
    plat::PicturePtr centred = plat::loadFrames(path, 32, 32, 1);
    plat::PicturePtr centredWhole = plat::loadPicture(path);
    plat::EncodedPicturePtr centredFile = plat::readPicture(path);
    plat::setCentreHandle(false);
    ASSERT_TRUE(topLeft && centred && centredWhole && centredFile);
    const uint32_t c = testing_support::frameColour(0), black = 0xFF000000u;

    // With the handle at the top left, the 32 x 32 frame covers pixels 100 to 131 on both axes.
    plat::drawPicture(topLeft, 100, 100);
    EXPECT_EQ(plat::framePixel(100, 100), c);
    EXPECT_EQ(plat::framePixel(131, 131), c);
    EXPECT_EQ(plat::framePixel(99, 99), black);
    EXPECT_EQ(plat::framePixel(132, 132), black);

    // The switch turned off again does not change a picture loaded while it was on.
    plat::clearFrame();
    // The centred handle moves the frame back by 16 on each axis, so it covers pixels 84 to 115.
    plat::drawPicture(centred, 100, 100);
    EXPECT_EQ(plat::framePixel(84, 84), c);
    EXPECT_EQ(plat::framePixel(115, 115), c);
    EXPECT_EQ(plat::framePixel(83, 83), black);
    EXPECT_EQ(plat::framePixel(116, 116), black);

    // A whole 96 x 64 picture: its centre is (48, 32); one read while the
    // switch was on and decoded after it went off has it too.
    for (const plat::PicturePtr& whole : {centredWhole, plat::decodePicture(*centredFile)}) {
        // The 96 x 64 picture drawn at (200, 200) with its handle at (48, 32) has its top left
        // corner at (152, 168).
        plat::clearFrame();
        plat::drawPicture(whole, 200, 200);
        EXPECT_EQ(plat::framePixel(152, 168), c);
        EXPECT_EQ(plat::framePixel(151, 168), black);
        EXPECT_EQ(plat::framePixel(152, 167), black);
    }
}

TEST_F(HeadlessTest, SavedPicturesReadBackAndGoThroughTheResolver) {
    std::string dir = tempDir();
    std::filesystem::create_directories(dir + "/gfx");
    const plat::PixelBuffer px = {0xFF102030, 0x80405060, 0x00000000, 0xFFFFFFFF, 0x01020304, 0xFF000000};
    // The folder spelled "GFX" resolves to the existing "gfx", while the new file keeps the case
    // it was asked for, "Shot.png".
    ASSERT_TRUE(plat::savePNG(dir + "/GFX/Shot.png", 3, 2, px.data()));
    ASSERT_TRUE(std::filesystem::exists(dir + "/gfx/Shot.png"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/GFX"));
    plat::PixelMap pm;
    ASSERT_TRUE(plat::loadPixelMap(dir + "/gfx/shot.PNG", pm));
    EXPECT_EQ(pm.width, 3);
    // A pixel map keeps every value, including opaque black and fully transparent pixels, so the
    // saved buffer must read back unchanged.
    EXPECT_EQ(pm.pixels, px);
}
