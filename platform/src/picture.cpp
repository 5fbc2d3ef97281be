#include "platform/picture.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/files.h"

namespace plat {

namespace {
bool g_centreHandle = false;

// Deflate turns one byte into at most 1032, so a file smaller than its
// pixels' bytes divided by this cannot hold the picture its header claims.
constexpr uint64_t kMaxInflateRatio = 1032;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kBigEndian = true;
#else
constexpr bool kBigEndian = false;
#endif

inline uint32_t keyed(uint32_t p) { return (p & 0xFFFFFFu) ? p : 0u; }

void keyBlack(uint32_t* pixels, size_t n) {
    size_t i = 0;
    // Eight at a time, a block the compiler turns into vector instructions.
    for (; i + 8 <= n; i += 8)
        for (size_t k = 0; k < 8; ++k) pixels[i + k] = keyed(pixels[i + k]);
    for (; i < n; ++i) pixels[i] = keyed(pixels[i]);
}

struct PngErr {
    char message[256] = {0};
};

void onPngError(png_structp png, png_const_charp msg) {
    auto* e = static_cast<PngErr*>(png_get_error_ptr(png));
    std::snprintf(e->message, sizeof e->message, "%s", msg);
    png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

// One PNG file being decoded into 32-bit ARGB in the machine's byte order:
// 16-bit channels reduced to 8, palette, grey and low bit depths expanded,
// tRNS turned into alpha, no gamma work. The file and libpng's structures
// are released by the destructor on every path, also when an allocation
// between the steps throws. libpng leaves a step by longjmp on errors, so
// the steps that call it hold no object with a destructor.
class PngReader {
public:
    ~PngReader() {
        if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    }

    // Opens the file, checks the signature and reads the header.
    bool open(const std::string& path, std::string& error) {
        uint64_t size = 0;
        FilePtr file(openForReading(path, &error, &size));
        return file && open(std::move(file), size, error);
    }

    // The same for a file already open, `size` bytes long.
    bool open(FilePtr file, uint64_t size, std::string& error) {
        file_ = std::move(file);
        fileSize_ = size;
        unsigned char sig[8];
        if (std::fread(sig, 1, 8, file_.get()) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
            error = "not a PNG picture";
            return false;
        }
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err_, onPngError, onPngWarning);
        if (png_) info_ = png_create_info_struct(png_);
        if (!png_ || !info_) throw std::bad_alloc();
        return readInfo() || broken(error);
    }

    // Checks the size from the header, then sets up the decoding. Nothing
    // of the size of a row or of the picture is allocated before the check.
    bool prepare(std::string& error) { return fitsInMemory(error) && (setUpDecoding() || broken(error)); }

    // Decodes every row; rows first .. first + count - 1 go to band, one
    // after the other, the others to scratch (one row), which may be null
    // when the band holds every row. With `key`, pure black in the band
    // becomes transparent as the rows come.
    bool readRows(uint32_t* band, int first, int count, uint32_t* scratch, bool key, std::string& error) {
        return decodeRows(band, png_uint_32(first), png_uint_32(count), scratch, key) || broken(error);
    }

    int width() const { return int(width_); }
    int height() const { return int(height_); }
    bool hasAlpha() const { return hasAlpha_; }

private:
    bool broken(std::string& error) const {
        error = std::string("broken (") + err_.message + ")";
        return false;
    }

    bool fitsInMemory(std::string& error) const {
        const std::string size = std::to_string(width_) + " x " + std::to_string(height_) + " pixels";
        if (width_ > png_uint_32(kMaxPictureSide) || height_ > png_uint_32(kMaxPictureSide)) {
            const std::string most = std::to_string(kMaxPictureSide);
            error = "too large (" + size + "; at most " + most + " x " + most + ")";
            return false;
        }
        const uint64_t packedBytes = (uint64_t(width_) * height_ * bitsPerPixel_ + 7) / 8;
        if (packedBytes > fileSize_ * kMaxInflateRatio) {
            error = "broken (" + size + " cannot fit in a file of " + std::to_string(fileSize_) + " bytes)";
            return false;
        }
        return true;
    }

    bool readInfo() {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_init_io(png_, file_.get());
        png_set_sig_bytes(png_, 8);
        // The sides are checked by fitsInMemory, which says why.
        png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_read_info(png_, info_);
        width_ = png_get_image_width(png_, info_);
        height_ = png_get_image_height(png_, info_);
        bitsPerPixel_ = png_get_bit_depth(png_, info_) * png_get_channels(png_, info_);
        return true;
    }

    bool setUpDecoding() {
        if (setjmp(png_jmpbuf(png_))) return false;
        const int colorType = png_get_color_type(png_, info_);
        const int depth = png_get_bit_depth(png_, info_);
        const bool trns = png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
        hasAlpha_ = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;

        if (depth == 16) png_set_strip_16(png_);
        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
        if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png_);
        if (trns) png_set_tRNS_to_alpha(png_);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png_);
        // ARGB as a 32-bit number is B, G, R, A in memory on a little-endian
        // machine and A, R, G, B on a big-endian one.
        if (kBigEndian) {
            png_set_swap_alpha(png_);
            if (!hasAlpha_) png_set_filler(png_, 0xFF, PNG_FILLER_BEFORE);
        } else {
            png_set_bgr(png_);
            if (!hasAlpha_) png_set_filler(png_, 0xFF, PNG_FILLER_AFTER);
        }
        passes_ = png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        if (png_get_rowbytes(png_, info_) != size_t(width_) * 4) png_error(png_, "unexpected pixel layout");
        return true;
    }

    bool decodeRows(uint32_t* band, png_uint_32 first, png_uint_32 count, uint32_t* scratch, bool key) {
        if (setjmp(png_jmpbuf(png_))) return false;
        // An interlaced picture comes in several passes over the rows; each
        // pass adds its own pixels to what the rows hold, so only a picture
        // of one pass has its rows complete as they come.
        const bool keyEachRow = key && passes_ == 1;
        for (int pass = 0; pass < passes_; ++pass)
            for (png_uint_32 y = 0; y < height_; ++y) {
                const bool inBand = y - first < count;
                uint32_t* row = inBand ? band + size_t(y - first) * width_ : scratch;
                png_read_row(png_, reinterpret_cast<png_bytep>(row), nullptr);
                if (inBand && keyEachRow) keyBlack(row, width_);
            }
        if (key && !keyEachRow) keyBlack(band, size_t(width_) * count);
        png_read_end(png_, nullptr);
        return true;
    }

    FilePtr file_;
    uint64_t fileSize_ = 0;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PngErr err_;
    png_uint_32 width_ = 0, height_ = 0;
    int bitsPerPixel_ = 0;
    int passes_ = 1;
    bool hasAlpha_ = false;
};

// Picture or pixel map: a picture is keyed as it is drawn, where without an
// alpha channel pure black is the transparent colour.
enum class Keying { AsDrawn, None };

// Decodes rows first .. first + count - 1 of the picture into out.
bool decodeBand(PngReader& png, int first, int count, Keying keying, PixelBuffer& out, std::string& error) {
    out.resize(size_t(png.width()) * size_t(count));
    PixelBuffer scratch;
    if (count < png.height()) scratch.resize(size_t(png.width()));
    const bool key = keying == Keying::AsDrawn && !png.hasAlpha();
    return png.readRows(out.data(), first, count, scratch.data(), key, error);
}

bool opened(PngReader& png, const std::string& path, std::string& error) {
    return png.open(path, error) && png.prepare(error);
}

template <class Result>
Result failed(std::string* error, const std::string& why, Result none) {
    if (error) *error = why;
    return none;
}
}  // namespace

bool Picture::frameOrigin(int f, int& ox, int& oy) const {
    if (f < 0 || f >= frameCount || frameWidth <= 0 || frameHeight <= 0) return false;
    int perRow = width / frameWidth;
    if (perRow <= 0) return false;
    ox = (f % perRow) * frameWidth;
    oy = (f / perRow) * frameHeight;
    return oy + frameHeight <= height;
}

void setCentreHandle(bool on) { g_centreHandle = on; }

PicturePtr loadFrames(const std::string& path, int fw, int fh, int count, int first, std::string* error) {
    PngReader png;
    std::string why;
    if (!opened(png, path, why)) return failed(error, why, PicturePtr());
    const int w = png.width(), h = png.height();
    const int perRow = fw > 0 ? w / fw : 0;
    const int rowsOfFrames = fh > 0 ? h / fh : 0;
    const int available = first < 0 ? 0 : std::max(perRow * rowsOfFrames - first, 0);
    const int keep = std::max(std::min(count, available), 0);

    auto pic = std::make_shared<Picture>();
    pic->centreHandle = g_centreHandle;
    pic->frameWidth = fw;
    pic->frameHeight = fh;
    pic->width = fw * keep;
    pic->height = fh;
    pic->frameCount = keep;
    // Kept frames are laid out in one row. When they are exactly one whole
    // row of the strip, that band of rows is decoded straight into place.
    if (keep == 0 || (first % perRow == 0 && keep * fw == w)) {
        const int bandRows = keep == 0 ? 0 : fh;
        if (!decodeBand(png, (first / std::max(perRow, 1)) * fh, bandRows, Keying::AsDrawn, pic->pixels, why))
            return failed(error, why, PicturePtr());
    } else {
        PixelBuffer whole;
        if (!decodeBand(png, 0, h, Keying::AsDrawn, whole, why)) return failed(error, why, PicturePtr());
        pic->pixels.resize(size_t(pic->width) * fh);
        for (int i = 0; i < keep; ++i) {
            const int src = first + i;
            const int sx = (src % perRow) * fw, sy = (src / perRow) * fh;
            for (int y = 0; y < fh; ++y)
                std::memcpy(&pic->pixels[size_t(y) * pic->width + size_t(i) * fw], &whole[size_t(sy + y) * w + sx],
                            size_t(fw) * 4);
        }
    }
    return pic;
}

namespace {
// The whole picture as one frame, from a reader that is prepared.
PicturePtr decodeWhole(PngReader& png, bool centre, std::string* error) {
    auto pic = std::make_shared<Picture>();
    std::string why;
    if (!decodeBand(png, 0, png.height(), Keying::AsDrawn, pic->pixels, why)) return failed(error, why, PicturePtr());
    pic->centreHandle = centre;
    pic->width = pic->frameWidth = png.width();
    pic->height = pic->frameHeight = png.height();
    pic->frameCount = 1;
    return pic;
}

// A reader over the bytes of an encoded picture, opened and prepared.
bool openedInMemory(PngReader& png, const EncodedPicture& file, std::string& error) {
    if (file.bytes.size() < 8) {
        error = "not a PNG picture";
        return false;
    }
    FilePtr mem(::fmemopen(const_cast<uint8_t*>(file.bytes.data()), file.bytes.size(), "rb"));
    if (!mem) throw std::bad_alloc();
    return png.open(std::move(mem), file.bytes.size(), error) && png.prepare(error);
}

// An encoded picture file is held whole; one beyond this is refused unread.
constexpr uint64_t kMaxEncodedBytes = uint64_t(64) << 20;
}  // namespace

PicturePtr loadPicture(const std::string& path, std::string* error) {
    PngReader png;
    std::string why;
    if (!opened(png, path, why)) return failed(error, why, PicturePtr());
    return decodeWhole(png, g_centreHandle, error);
}

EncodedPicturePtr readPicture(const std::string& path, std::string* error) {
    auto file = std::make_shared<EncodedPicture>();
    file->centreHandle = g_centreHandle;
    std::string why;
    PngReader check;
    if (!readWholeFile(path, file->bytes, kMaxEncodedBytes, why) || !openedInMemory(check, *file, why))
        return failed(error, why, EncodedPicturePtr());
    return file;
}

bool checkPicture(const std::string& path, std::string* error) {
    std::string why;
    uint64_t size = 0;
    FilePtr file(openForReading(path, &why, &size));
    if (!file) return failed(error, why, false);
    if (size > kMaxEncodedBytes) return failed(error, "too large (" + std::to_string(size) + " bytes)", false);
    PngReader png;
    if (!png.open(std::move(file), size, why) || !png.prepare(why)) return failed(error, why, false);
    return true;
}

PicturePtr decodePicture(const EncodedPicture& file, std::string* error) {
    PngReader png;
    std::string why;
    if (!openedInMemory(png, file, why)) return failed(error, why, PicturePtr());
    return decodeWhole(png, file.centreHandle, error);
}

bool loadPixelMap(const std::string& path, PixelMap& out, std::string* error) {
    PngReader png;
    std::string why;
    if (!opened(png, path, why) || !decodeBand(png, 0, png.height(), Keying::None, out.pixels, why))
        return failed(error, why, false);
    out.width = png.width();
    out.height = png.height();
    return true;
}

bool readPictureSize(const std::string& path, int& width, int& height, std::string* error) {
    PngReader png;
    std::string why;
    if (!png.open(path, why)) return failed(error, why, false);
    width = png.width();
    height = png.height();
    return true;
}

bool savePNG(const std::string& path, int width, int height, const uint32_t* argb) {
    std::FILE* f = std::fopen(resolvePath(path).c_str(), "wb");
    if (!f) return false;
    PngErr perr;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &perr, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        if (png) png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return false;
    }
    std::vector<unsigned char> row(size_t(width) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = argb[size_t(y) * width + x];
            row[size_t(x) * 4 + 0] = (p >> 16) & 0xFF;
            row[size_t(x) * 4 + 1] = (p >> 8) & 0xFF;
            row[size_t(x) * 4 + 2] = p & 0xFF;
            row[size_t(x) * 4 + 3] = (p >> 24) & 0xFF;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace plat
