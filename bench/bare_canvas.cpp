/*
 * Draws a list of picture, rectangle and text operations into a 640 x 480 ARGB8888 surface using
 * only SDL2 and libpng, and converts such lists to and from lines of text. The constructor makes
 * the frame, a software renderer over it and one surface per printable character, then loads every
 * picture the list names. drawFrame clears the frame and calls drawOne for each entry in list
 * order, so later entries cover earlier ones. Pictures are cached by file name and reused across
 * frames.
 */
#include "bench/bare_canvas.h"

#include <SDL.h>
#include <png.h>

#include <cstring>
#include <sstream>

namespace bench {

namespace {
// The built-in font's bitmaps: data of the data tree's generator, not code.
#include "platform/src/builtin_font_glyphs.inc"

// Each text character takes one 8 x 10 cell and moves the pen 8 pixels right.
constexpr int kGlyphW = 8, kGlyphH = 10;

// The words must match those readDrawList accepts; any kind other than Picture or Rect is written
// as text.
const char* kindName(Draw::Kind k) { return k == Draw::Picture ? "picture" : k == Draw::Rect ? "rect" : "text"; }
}  // namespace

DrawCounts countDraws(const DrawList& list) {
    DrawCounts c;
    for (const Draw& d : list) {
        if (d.kind == Draw::Picture) ++c.pictures;
        if (d.kind == Draw::Rect) ++c.rects;
        if (d.kind == Draw::Text) {
            ++c.texts;
            // Each byte counts as one glyph, as drawOne blits one glyph per byte.
            c.glyphs += int(d.text.size());
        }
    }
    return c;
}

std::string writeDrawList(const DrawList& list) {
    // The text or file name goes last on its line, so it may hold spaces.
    std::ostringstream out;
    for (const Draw& d : list) {
        // Colour channels are cast to int so they print as numbers, not characters; a non-text
        // entry writes its file field, and the space before it is always written.
        out << kindName(d.kind) << ' ' << d.frameW << ' ' << d.frameH << ' ' << d.frame << ' ' << d.x << ' '
            << d.y << ' ' << d.w << ' ' << d.h << ' ' << int(d.r) << ' ' << int(d.g) << ' ' << int(d.b) << ' '
            << int(d.a) << ' ' << (d.kind == Draw::Text ? d.text : d.file) << '\n';
    }
    return out.str();
}

// The list is cleared first, so on failure it holds the lines read before the bad one. Blank lines
// are skipped but still counted in the reported line number.
bool readDrawList(const std::string& text, DrawList& list, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    list.clear();
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        std::istringstream ls(line);
        std::string kind;
        Draw d;
        int r, g, b, a;
        // The get() consumes only the single separating space, so a text's further leading spaces
        // survive in rest.
        if (!(ls >> kind >> d.frameW >> d.frameH >> d.frame >> d.x >> d.y >> d.w >> d.h >> r >> g >> b >> a) ||
            ls.get() != ' ') {
            error = "draw list line " + std::to_string(number) + " is malformed";
            return false;
        }
        std::string rest;
        std::getline(ls, rest);
        if (kind == "picture") d.kind = Draw::Picture, d.file = rest;
        else if (kind == "rect") d.kind = Draw::Rect;
        else if (kind == "text") d.kind = Draw::Text, d.text = rest;
        else {
            error = "draw list line " + std::to_string(number) + " has the unknown kind " + kind;
            return false;
        }
        // Channels are truncated to 8 bits: 300 becomes 44.
        d.r = uint8_t(r), d.g = uint8_t(g), d.b = uint8_t(b), d.a = uint8_t(a);
        list.push_back(d);
    }
    return true;
}

SDL_Surface* loadPngSurface(const std::string& path, std::string& error, bool* opaque) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return nullptr;
    }
    // Read before format is overwritten below, which would hide whether the file had alpha.
    const bool keyBlack = (image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
    image.format = PNG_FORMAT_BGRA;  // ARGB8888 in memory on a little-endian machine
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, int(image.width), int(image.height), 32,
                                                    SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        png_image_free(&image);
        error = path + ": " + SDL_GetError();
        return nullptr;
    }
    // libpng writes rows at the surface's pitch, so padded rows are handled.
    if (!png_image_finish_read(&image, nullptr, s->pixels, s->pitch, nullptr)) {
        error = path + ": " + image.message;
        SDL_FreeSurface(s);
        return nullptr;
    }
    bool translucent = false;
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            // Only in pictures without alpha: a pixel whose RGB is zero becomes fully transparent
            // black.
            if (keyBlack && (row[x] & 0xFFFFFFu) == 0) row[x] = 0;
            // Checked after keying, so keyed black counts as translucent.
            translucent |= (row[x] >> 24) != 0xFF;
        }
    }
    // A picture without a transparent pixel is copied, not blended.
    SDL_SetSurfaceBlendMode(s, translucent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    if (opaque) *opaque = !translucent;
    return s;
}

// On any failure error_ is set and construction stops, leaving later members empty.
BareCanvas::BareCanvas(const std::string& dataDir, const DrawList& list) : dataDir_(dataDir) {
    frame_ = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    blender_ = frame_ ? SDL_CreateSoftwareRenderer(frame_) : nullptr;
    if (!frame_ || !blender_) {
        error_ = std::string("cannot make the baseline frame: ") + SDL_GetError();
        return;
    }
    SDL_SetRenderDrawBlendMode(blender_, SDL_BLENDMODE_BLEND);
    for (int c = 0; c < 95; ++c) {
        SDL_Surface* g = SDL_CreateRGBSurfaceWithFormat(0, kGlyphW, kGlyphH, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!g) {
            error_ = std::string("cannot make a glyph: ") + SDL_GetError();
            return;
        }
        for (int j = 0; j < kGlyphH; ++j) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(g->pixels) + size_t(j) * g->pitch);
            // Bit 7 is the leftmost pixel; set bits become opaque white, which the colour mod
            // later tints.
            for (int i = 0; i < kGlyphW; ++i) row[i] = (kBuiltinGlyphs[c][j] & (0x80 >> i)) ? 0xFFFFFFFFu : 0;
        }
        SDL_SetSurfaceBlendMode(g, SDL_BLENDMODE_BLEND);
        glyphs_.push_back(g);
    }
    // A missing picture sets error_ through addPictures.
    addPictures(list);
}

BareCanvas::~BareCanvas() {
    for (auto& p : pictures_) SDL_FreeSurface(p.second.surface);
    for (SDL_Surface* g : glyphs_) SDL_FreeSurface(g);
    // The renderer is destroyed before the frame surface it draws on.
    if (blender_) SDL_DestroyRenderer(blender_);
    if (frame_) SDL_FreeSurface(frame_);
}

bool BareCanvas::addPictures(const DrawList& list) {
    for (const Draw& d : list) {
        // Names already loaded are skipped, so a repeated file is decoded once.
        if (d.kind != Draw::Picture || pictures_.count(d.file)) continue;
        std::string why;
        Picture pic;
        pic.surface = loadPngSurface(dataDir_ + "/" + d.file, why, &pic.opaque);
        if (!pic.surface) {
            // Stops at the first failure; pictures loaded before it stay in the map.
            error_ = why;
            return false;
        }
        pictures_[d.file] = pic;
    }
    return true;
}

void BareCanvas::drawOne(const Draw& d) {
    switch (d.kind) {
        case Draw::Picture: {
            // at() throws std::out_of_range for a file that was never loaded.
            const Picture& pic = pictures_.at(d.file);
            SDL_Surface* s = pic.surface;
            // Frames per sheet row: a 64-pixel-wide sheet with frameW 16 gives 4, so frame 5
            // starts at (16, frameH). A zero frameW or a sheet narrower than one frame draws
            // nothing.
            const int perRow = d.frameW > 0 ? s->w / d.frameW : 0;
            if (perRow <= 0) return;
            SDL_Rect src{(d.frame % perRow) * d.frameW, (d.frame / perRow) * d.frameH, d.frameW, d.frameH};
            SDL_Rect dst{d.x, d.y, d.w, d.h};
            SDL_SetSurfaceColorMod(s, d.r, d.g, d.b);
            SDL_SetSurfaceAlphaMod(s, d.a);
            // An alpha below 1 needs blending even in an opaque picture.
            SDL_SetSurfaceBlendMode(s, pic.opaque && d.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            // An unchanged size uses the plain blit instead of scaling.
            if (d.w == d.frameW && d.h == d.frameH) SDL_BlitSurface(s, &src, frame_, &dst);
            else SDL_BlitScaled(s, &src, frame_, &dst);
            return;
        }
        case Draw::Rect: {
            SDL_Rect r{d.x, d.y, d.w, d.h};
            // An opaque rectangle is filled straight into the surface, bypassing the renderer.
            if (d.a == 255) {
                SDL_FillRect(frame_, &r, SDL_MapRGB(frame_->format, d.r, d.g, d.b));
                return;
            }
            SDL_SetRenderDrawColor(blender_, d.r, d.g, d.b, d.a);
            SDL_RenderFillRect(blender_, &r);
            // Flushing makes the blended pixels reach frame_ before later direct blits.
            SDL_RenderFlush(blender_);
            return;
        }
        case Draw::Text: {
            int x = d.x;
            for (unsigned char ch : d.text) {
                // Bytes outside 32..126 are drawn as '?'.
                SDL_Surface* g = glyphs_[ch >= 32 && ch <= 126 ? ch - 32 : '?' - 32];
                SDL_SetSurfaceColorMod(g, d.r, d.g, d.b);
                SDL_SetSurfaceAlphaMod(g, d.a);
                SDL_Rect dst{x, d.y, kGlyphW, kGlyphH};
                SDL_BlitSurface(g, nullptr, frame_, &dst);
                // There is no wrapping; text beyond the right edge is clipped by the blit.
                x += kGlyphW;
            }
            return;
        }
    }
}

void BareCanvas::drawFrame(const DrawList& list) {
    SDL_FillRect(frame_, nullptr, SDL_MapRGB(frame_->format, 0, 0, 0));
    for (const Draw& d : list) drawOne(d);
}

}  // namespace bench
