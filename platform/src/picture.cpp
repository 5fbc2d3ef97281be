#include "platform/picture.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace plat {

namespace {
bool g_centreHandle = false;

struct PngErr {
    char message[256] = {0};
};

void onPngError(png_structp png, png_const_charp msg) {
    auto* e = static_cast<PngErr*>(png_get_error_ptr(png));
    std::snprintf(e->message, sizeof e->message, "%s", msg);
    png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

// Decodes a whole PNG into ARGB: 16-bit channels reduced to 8, palette,
// grey and low bit depths expanded, tRNS turned into alpha, no gamma work.
bool decodePNG(const std::string& path, int& w, int& h, std::vector<uint32_t>& argb,
               bool& hasAlpha, std::string& error) {
    std::FILE* f = openForReading(path);
    if (!f) {
        error = path + " cannot be opened";
        return false;
    }
    unsigned char sig[8];
    if (std::fread(sig, 1, 8, f) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        std::fclose(f);
        error = path + " is not a PNG picture";
        return false;
    }
    PngErr perr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &perr, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        if (png) png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(f);
        error = path + ": out of memory";
        return false;
    }
    std::vector<unsigned char> rgba;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        error = path + " is broken: " + perr.message;
        return false;
    }
    png_init_io(png, f);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int colorType = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;

    if (depth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (trns) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected pixel layout");

    rgba.resize(size_t(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.data() + size_t(y) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);

    w = int(width);
    h = int(height);
    argb.resize(size_t(width) * height);
    for (size_t i = 0; i < argb.size(); ++i) {
        const unsigned char* p = &rgba[i * 4];
        argb[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    return true;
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
bool centreHandle() { return g_centreHandle; }

namespace {
// A decoded picture as drawn: without an alpha channel pure black is the
// transparent colour.
bool decodeKeyed(const std::string& path, int& w, int& h, std::vector<uint32_t>& argb) {
    bool alpha;
    std::string err;
    if (!decodePNG(path, w, h, argb, alpha, err)) return false;
    if (!alpha)
        for (uint32_t& p : argb)
            if ((p & 0xFFFFFF) == 0) p = 0;
    return true;
}
}  // namespace

PicturePtr loadFrames(const std::string& path, int fw, int fh, int count, int first) {
    int w, h;
    std::vector<uint32_t> argb;
    if (!decodeKeyed(path, w, h, argb)) return nullptr;
    auto pic = std::make_shared<Picture>();
    pic->centreHandle = g_centreHandle;
    pic->frameWidth = fw;
    pic->frameHeight = fh;
    int perRow = fw > 0 ? w / fw : 0;
    int rowsOfFrames = fh > 0 ? h / fh : 0;
    int available = perRow * rowsOfFrames - first;
    if (available < 0) available = 0;
    int keep = count < available ? count : available;
    // Keep only the frames asked for, laid out in one row.
    pic->width = fw * (keep > 0 ? keep : 0);
    pic->height = fh;
    pic->frameCount = keep;
    pic->pixels.assign(size_t(pic->width) * fh, 0);
    for (int i = 0; i < keep; ++i) {
        int src = first + i;
        int sx = (src % perRow) * fw, sy = (src / perRow) * fh;
        for (int y = 0; y < fh; ++y)
            std::memcpy(&pic->pixels[size_t(y) * pic->width + size_t(i) * fw], &argb[size_t(sy + y) * w + sx],
                        size_t(fw) * 4);
    }
    return pic;
}

PicturePtr loadPicture(const std::string& path) {
    auto pic = std::make_shared<Picture>();
    if (!decodeKeyed(path, pic->width, pic->height, pic->pixels)) return nullptr;
    pic->centreHandle = g_centreHandle;
    pic->frameWidth = pic->width;
    pic->frameHeight = pic->height;
    pic->frameCount = 1;
    return pic;
}

bool loadPixelMap(const std::string& path, PixelMap& out, std::string* error) {
    bool alpha;
    std::string err;
    if (!decodePNG(path, out.width, out.height, out.pixels, alpha, err)) {
        if (error) *error = err;
        return false;
    }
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
