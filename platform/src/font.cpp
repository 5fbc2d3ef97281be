/*
 * Draws text with the drawing module's coverage blit, from either a compiled-in 8x10 bitmap set or
 * a FreeType face rendered at a pixel size. Both implement Font's draw and width, and width always
 * sums the same advances that draw moves by. loadFont reads the whole file (at most 64 MiB) into a
 * TrueTypeFont and returns null if that or FreeType setup fails. Each TrueTypeFont holds the one
 * shared FreeType library and renders glyphs lazily, caching them per byte value. The drawing
 * state's font falls back to the built-in font whenever it is set to or found null.
 */
#include "platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <map>
#include <vector>

#include "canvas.h"
#include "platform/files.h"

namespace plat {

// Generated from tools/builtin_font.txt and committed; without it the build fails.
#include "builtin_font_glyphs.inc"

class Font {
public:
    virtual ~Font() = default;
    virtual void draw(const std::string& text, int x, int y) = 0;
    virtual int width(const std::string& text) = 0;
};

namespace {

class BuiltinFont : public Font {
public:
    void draw(const std::string& text, int x, int y) override {
        // Coverage for one glyph, one byte per pixel, rebuilt for each character.
        uint8_t cov[10][8];
        for (unsigned char ch : text) {
            // Bytes outside printable ASCII 32..126 draw as '?'; the table starts at space, so 'A'
            // (65) reads entry 33, ten row bytes with the leftmost pixel in the top bit.
            const unsigned char* rows = ch >= 32 && ch <= 126 ? kBuiltinGlyphs[ch - 32] : kBuiltinGlyphs['?' - 32];
            for (int j = 0; j < 10; ++j)
                for (int i = 0; i < 8; ++i) cov[j][i] = (rows[j] & (0x80 >> i)) ? 255 : 0;
            internal::drawing().blitCoverage(&cov[0][0], 8, 10, 8, x, y);
            x += 8;
        }
    }
    // Every byte advances 8 pixels as in draw, so "abc" is 24 wide.
    int width(const std::string& text) override { return 8 * int(text.size()); }
};

struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() {
        // A failed init leaves lib null, which TrueTypeFont treats as a face that cannot open.
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};
// Every font holds the library, so a font that outlives the static (the
// drawing state's font at process end) still finds it alive.
std::shared_ptr<FtLibrary> ftLibrary() {
    static std::shared_ptr<FtLibrary> instance = std::make_shared<FtLibrary>();
    return instance;
}

class TrueTypeFont : public Font {
public:
    struct Glyph {
        int left = 0, top = 0, w = 0, h = 0, advance = 0;
        std::vector<uint8_t> cov;
    };

    // data_ is filled before the face is made because FT_New_Memory_Face reads from that buffer
    // for the face's whole life; any failure leaves face_ null and ok() false.
    TrueTypeFont(UninitVector<uint8_t> data, int px, bool smooth)
        : library_(ftLibrary()), data_(std::move(data)), smooth_(smooth) {
        FT_Library lib = library_->lib;
        if (!lib || FT_New_Memory_Face(lib, data_.data(), FT_Long(data_.size()), 0, &face_) != 0) {
            face_ = nullptr;
            return;
        }
        if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(px)) != 0) {
            FT_Done_Face(face_);
            face_ = nullptr;
            return;
        }
        // The ascender is 26.6 fixed point; shifting by 6 gives whole pixels, e.g. 1024 becomes
        // 16.
        ascender_ = int(face_->size->metrics.ascender >> 6);
    }
    ~TrueTypeFont() override {
        if (face_) FT_Done_Face(face_);
    }
    bool ok() const { return face_ != nullptr; }

    void draw(const std::string& text, int x, int y) override {
        int pen = x;
        for (unsigned char ch : text) {
            const Glyph& g = glyph(ch);
            // Glyphs without a bitmap, such as a space, draw nothing but still advance the pen.
            if (!g.cov.empty())
                internal::drawing().blitCoverage(g.cov.data(), g.w, g.h, g.w, pen + g.left, y + ascender_ - g.top);
            pen += g.advance;
        }
    }
    int width(const std::string& text) override {
        int w = 0;
        for (unsigned char ch : text) w += glyph(ch).advance;
        return w;
    }

private:
    const Glyph& glyph(unsigned char ch) {
        auto it = cache_.find(ch);
        if (it != cache_.end()) return it->second;
        Glyph g;
        // The mono target yields 1-bit bitmaps, unpacked below; the normal target yields 8-bit
        // grey.
        FT_Int32 flags = FT_LOAD_RENDER | (smooth_ ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
        // If loading fails the glyph stays zero-sized with zero advance and is cached anyway, so
        // it is not retried.
        if (FT_Load_Char(face_, ch, flags) == 0) {
            FT_GlyphSlot slot = face_->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.w = int(bm.width);
            g.h = int(bm.rows);
            g.advance = int(slot->advance.x >> 6);
            g.cov.resize(size_t(g.w) * g.h);
            for (int j = 0; j < g.h; ++j)
                for (int i = 0; i < g.w; ++i) {
                    // pitch is the byte length of a row, which can exceed the pixel width.
                    const unsigned char* row = bm.buffer + j * bm.pitch;
                    // Mono bitmaps pack 8 pixels per byte, top bit first: pixel 10 reads byte 1
                    // with mask 0x20.
                    g.cov[size_t(j) * g.w + i] = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                                     ? ((row[i >> 3] & (0x80 >> (i & 7))) ? 255 : 0)
                                                     : row[i];
                }
        }
        // std::map keeps references valid across later insertions, so callers may hold the
        // returned glyph.
        return cache_.emplace(ch, std::move(g)).first->second;
    }

    std::shared_ptr<FtLibrary> library_;  // released after the face
    UninitVector<uint8_t> data_;  // FreeType reads the face from here
    bool smooth_;
    FT_Face face_ = nullptr;
    int ascender_ = 0;
    std::map<unsigned char, Glyph> cache_;
};
}  // namespace

// Even a font of every CJK glyph in several weights stays far below this; a
// file beyond it is no font this program could want, and it is not read.
constexpr uint64_t kMaxFontBytes = uint64_t(64) << 20;

// pixelSize is the pixel height; width 0 in FT_Set_Pixel_Sizes means the same as the height.
FontPtr loadFont(const std::string& path, int pixelSize, bool smooth) {
    UninitVector<uint8_t> data;
    std::string why;
    if (!readWholeFile(path, data, kMaxFontBytes, why) || data.empty()) return nullptr;
    auto font = std::make_shared<TrueTypeFont>(std::move(data), pixelSize, smooth);
    if (!font->ok()) return nullptr;
    return font;
}

FontPtr builtinFont() {
    static FontPtr font = std::make_shared<BuiltinFont>();
    return font;
}

// A null font selects the built-in one.
void setFont(const FontPtr& font) { internal::drawState().font = font ? font : builtinFont(); }

FontPtr currentFont() {
    FontPtr& f = internal::drawState().font;
    if (!f) f = builtinFont();
    return f;
}

int textWidth(const FontPtr& font, const std::string& text) { return font ? font->width(text) : 0; }

void drawText(const std::string& text, double x, double y) {
    // Rounds to the nearest pixel with halves going up: 2.5 gives 3, -2.5 gives -2.
    currentFont()->draw(text, int(std::floor(x + 0.5)), int(std::floor(y + 0.5)));
}

}  // namespace plat
