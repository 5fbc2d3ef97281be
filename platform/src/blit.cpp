// The fast ways of drawing: whole rows in integers, SDL's own blitters
// where they put the same pixels, and scaled pictures made once and reused.
// Every pixel equals the reference drawing's (reference.cpp).
#include <SDL.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "blend.h"
#include "canvas.h"
#include "platform/system.h"

namespace plat::internal {

namespace {

struct FreeSurface {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, FreeSurface>;

// An SDL surface over our own ARGB pixels, no copy.
Surface wrap(const uint32_t* pixels, int w, int h, SDL_BlendMode mode) {
    Surface s(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), w, h, 32, w * 4,
                                                 SDL_PIXELFORMAT_ARGB8888));
    if (!s) raise(std::string("Cannot draw: ") + SDL_GetError());
    SDL_SetSurfaceBlendMode(s.get(), mode);
    return s;
}

// Copies (NONE) or lays the 0/255 alpha of src (BLEND) onto the frame; both
// rectangles lie inside their surfaces.
void blit(SDL_Surface* src, int sx, int sy, int w, int h, SDL_Surface* dst, int dx, int dy) {
    SDL_Rect from{sx, sy, w, h}, to{dx, dy, w, h};
    SDL_LowerBlit(src, &from, dst, &to);
}

// What the alpha of a block of pixels allows: SDL copies an opaque block,
// and its blending puts our pixels where alpha is 0 or 255 only (it rounds
// partial alpha its own way).
enum class Opacity : uint8_t { Unknown, Opaque, ZeroOrFull, Partial };

Opacity opacityOf(const uint32_t* px, int w, int h, int pitch) {
    bool zero = false;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            uint32_t a = px[size_t(j) * pitch + i] >> 24;
            if (a == 0) zero = true;
            else if (a != 255) return Opacity::Partial;
        }
    return zero ? Opacity::ZeroOrFull : Opacity::Opaque;
}

// What drawing does with a pixel of a given coverage (0..255) in the current
// alpha and blend mode: leave it out, put the colour, or mix it in.
enum Action : uint8_t { kSkip, kPut, kMix };

struct CoverageTable {
    double alpha = -1;
    BlendMode blend = BlendMode::Mask;
    bool drawsNothing = true;
    std::array<Action, 256> action{};
    std::array<Mix, 256> mix{};
};

// The coverage a pixel of coverage c gets under the drawing alpha, as the reference computes it.
void fillCoverageTable(CoverageTable& t, double alpha, BlendMode blend) {
    t.alpha = alpha;
    t.blend = blend;
    t.drawsNothing = true;
    t.action[0] = kSkip;
    for (int c = 1; c < 256; ++c) {
        double a = c / 255.0 * alpha;
        Action act;
        if (blend == BlendMode::Mask) act = a < 0.5 ? kSkip : kPut;
        else if (a <= 0) act = kSkip;
        else if (a >= 1) act = kPut;  // clamped to 1: the colour itself
        else {
            act = kMix;
            t.mix[c] = mixOf(a);
        }
        t.action[c] = act;
        if (act != kSkip) t.drawsNothing = false;
    }
}

const CoverageTable& coverageTable(const DrawState& st) {
    // A frame of the game uses a few alphas over and over.
    static std::array<CoverageTable, 4> tables;
    static size_t next = 0;
    for (const CoverageTable& t : tables)
        if (t.alpha == st.alpha && t.blend == st.blend) return t;
    CoverageTable& t = tables[next];
    next = (next + 1) % tables.size();
    fillCoverageTable(t, st.alpha, st.blend);
    return t;
}

bool isWhite(const DrawState& st) { return st.r == 255 && st.g == 255 && st.b == 255; }

// The tint as three lookups, one per channel, each already in place.
struct TintTable {
    int r = -1, g = -1, b = -1;
    std::array<uint32_t, 256> red{}, green{}, blue{};
    uint32_t operator()(uint32_t p) const { return red[(p >> 16) & 0xFF] | green[(p >> 8) & 0xFF] | blue[p & 0xFF]; }
};

const TintTable& tintTable(const DrawState& st) {
    static TintTable t;
    if (t.r != st.r || t.g != st.g || t.b != st.b) {
        t.r = st.r;
        t.g = st.g;
        t.b = st.b;
        for (uint32_t v = 0; v < 256; ++v) {
            int r, g, b;
            tinted(st, v << 16 | v << 8 | v, r, g, b);
            t.red[v] = uint32_t(r) << 16;
            t.green[v] = uint32_t(g) << 8;
            t.blue[v] = uint32_t(b);
        }
    }
    return t;
}

// One row: cover(i) is the coverage byte of pixel i, colour(i) its rgb.
template <class Cover, class Colour>
inline void putRow(uint32_t* dst, int n, const CoverageTable& t, Cover cover, Colour colour) {
    for (int i = 0; i < n; ++i) {
        uint32_t c = cover(i);
        Action act = t.action[c];
        if (act == kPut) dst[i] = 0xFF000000u | colour(i);
        else if (act == kMix) dst[i] = mixPixel(colour(i), dst[i], t.mix[c]);
    }
}

// The part of a w x h block at (x, y) that lies in the frame: block columns
// i0..i1 and rows j0..j1 (exclusive ends); false when none does.
bool clipToFrame(const Canvas& cv, int x, int y, int w, int h, int& i0, int& j0, int& i1, int& j1) {
    i0 = int(std::max<long long>(0, -(long long)x));
    j0 = int(std::max<long long>(0, -(long long)y));
    i1 = int(std::min<long long>(w, (long long)cv.width - x));
    j1 = int(std::min<long long>(h, (long long)cv.height - y));
    return i0 < i1 && j0 < j1;
}

// A scaled or turned frame as drawn: per screen pixel of its box, the colour
// with what to do in the top byte (0 leave, FF put, kMixTag mix by mix[i]).
constexpr uint32_t kMixTag = 0x01000000u;
struct TransformKey {
    int frame;
    double x, y, sx, sy, rotation, alpha;
    int r, g, b;
    BlendMode blend;
    int width, height;
    bool operator==(const TransformKey& o) const {
        return frame == o.frame && x == o.x && y == o.y && sx == o.sx && sy == o.sy && rotation == o.rotation &&
               alpha == o.alpha && r == o.r && g == o.g && b == o.b && blend == o.blend && width == o.width &&
               height == o.height;
    }
};
struct Transformed {
    TransformKey key;
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<uint32_t> argb;
    std::vector<Mix> mix;  // empty when no pixel mixes
    Surface surface;       // over argb when no pixel mixes
    SDL_Rect drawn{};      // the part of it that puts any pixel, for SDL
    uint64_t lastUse = 0;
};

}  // namespace

// Kept with the picture as long as its pixels are the same buffer.
struct PictureDrawCache {
    const uint32_t* data;
    size_t size;
    int width, height, frameWidth, frameHeight, frameCount;
    bool centreHandle;
    std::vector<Opacity> opacity;  // per frame, found on first draw
    Surface copy, blend;           // the picture for SDL to copy or to blend
    std::vector<std::unique_ptr<Transformed>> transformed;

    explicit PictureDrawCache(const Picture& p)
        : data(p.pixels.data()), size(p.pixels.size()), width(p.width), height(p.height),
          frameWidth(p.frameWidth), frameHeight(p.frameHeight), frameCount(p.frameCount),
          centreHandle(p.centreHandle), opacity(size_t(std::max(p.frameCount, 0)), Opacity::Unknown) {}
    bool describes(const Picture& p) const {
        return data == p.pixels.data() && size == p.pixels.size() && width == p.width && height == p.height &&
               frameWidth == p.frameWidth && frameHeight == p.frameHeight && frameCount == p.frameCount &&
               centreHandle == p.centreHandle;
    }
};

namespace {

// A picture's cache, or nullptr when its pixel buffer is too short to draw from.
PictureDrawCache* cacheOf(const Picture& pic) {
    if (pic.width <= 0 || pic.height <= 0 || pic.pixels.size() < size_t(pic.width) * size_t(pic.height))
        return nullptr;
    if (!pic.drawCache || !pic.drawCache->describes(pic)) pic.drawCache = std::make_shared<PictureDrawCache>(pic);
    return pic.drawCache.get();
}

Opacity frameOpacity(PictureDrawCache& pc, const Picture& pic, int frame, int ox, int oy) {
    Opacity& o = pc.opacity[size_t(frame)];
    if (o == Opacity::Unknown)
        o = opacityOf(pic.pixels.data() + size_t(oy) * pic.width + ox, pic.frameWidth, pic.frameHeight, pic.width);
    return o;
}

SDL_Surface* pictureSurface(PictureDrawCache& pc, const Picture& pic, Opacity o) {
    Surface& s = o == Opacity::Opaque ? pc.copy : pc.blend;
    if (!s)
        s = wrap(pic.pixels.data(), pic.width, pic.height,
                 o == Opacity::Opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    return s.get();
}

// Makes the screen pixels of a scaled or turned frame under the drawing state.
void makeTransformed(Transformed& t, const Picture& pic, int ox, int oy, double x, double y, double rot,
                     const DrawState& st, const Canvas& cv) {
    t.argb.clear();
    t.mix.clear();
    t.surface.reset();
    t.w = t.h = 0;
    const bool mask = st.blend == BlendMode::Mask;
    forEachTransformedPixel(
        pic, ox, oy, x, y, rot, st, cv.width, cv.height,
        [&](int x0, int y0, int x1, int y1) {
            t.x0 = x0;
            t.y0 = y0;
            t.w = std::max(0, x1 - x0 + 1);
            t.h = std::max(0, y1 - y0 + 1);
            t.argb.assign(size_t(t.w) * t.h, 0);
        },
        [&](int px, int py, int r, int g, int b, double a) {
            a *= st.alpha;  // as the reference plots it
            size_t i = size_t(py - t.y0) * t.w + (px - t.x0);
            uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
            if (mask) {
                if (a >= 0.5) t.argb[i] = 0xFF000000u | rgb;
                return;
            }
            if (a <= 0) return;
            if (a >= 1) {
                t.argb[i] = 0xFF000000u | rgb;
                return;
            }
            if (t.mix.empty()) t.mix.resize(t.argb.size());
            t.argb[i] = kMixTag | rgb;
            t.mix[i] = mixOf(a);
        });
    if (t.mix.empty() && t.w > 0 && t.h > 0) {
        // The box around the turned or scaled picture has a margin that puts
        // nothing; without it a picture opaque inside is copied, not blended.
        int bx0 = t.w, by0 = t.h, bx1 = -1, by1 = -1;
        for (int j = 0; j < t.h; ++j)
            for (int i = 0; i < t.w; ++i)
                if (t.argb[size_t(j) * t.w + i]) {
                    bx0 = std::min(bx0, i);
                    bx1 = std::max(bx1, i);
                    by0 = std::min(by0, j);
                    by1 = std::max(by1, j);
                }
        if (bx1 < 0) {
            // Puts no pixel: nothing is left to draw, so no row is walked.
            t.argb.clear();
            t.w = t.h = 0;
            return;
        }
        t.drawn = SDL_Rect{bx0, by0, bx1 - bx0 + 1, by1 - by0 + 1};
        Opacity o = opacityOf(t.argb.data() + size_t(by0) * t.w + bx0, t.drawn.w, t.drawn.h, t.w);
        t.surface = wrap(t.argb.data(), t.w, t.h, o == Opacity::Opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    }
}

// The cached result for this drawing, made anew when none matches.
const Transformed& transformedFor(PictureDrawCache& pc, const TransformKey& key, const Picture& pic, int ox,
                                  int oy, double rot, const DrawState& st, const Canvas& cv) {
    // A few per picture: the status icons draw two frames of one picture.
    constexpr size_t kKept = 4;
    static uint64_t clock = 0;
    ++clock;
    Transformed* slot = nullptr;
    for (auto& t : pc.transformed)
        if (t->key == key) {
            t->lastUse = clock;
            return *t;
        }
    if (pc.transformed.size() < kKept) {
        pc.transformed.push_back(std::make_unique<Transformed>());
        slot = pc.transformed.back().get();
    } else {
        slot = pc.transformed.front().get();
        for (auto& t : pc.transformed)
            if (t->lastUse < slot->lastUse) slot = t.get();
    }
    slot->key = key;
    slot->lastUse = clock;
    makeTransformed(*slot, pic, ox, oy, key.x, key.y, rot, st, cv);
    return *slot;
}

void fastDrawUnscaled(const Picture& pic, int frame, int ox, int oy, int dx, int dy) {
    const Canvas cv = canvas();
    const DrawState& st = drawState();
    int i0, j0, i1, j1;
    if (!clipToFrame(cv, dx, dy, pic.frameWidth, pic.frameHeight, i0, j0, i1, j1)) return;
    PictureDrawCache* pc = cacheOf(pic);
    if (!pc) return;
    const CoverageTable& t = coverageTable(st);
    if (t.drawsNothing) return;
    const bool white = isWhite(st);
    if (white && t.action[255] == kPut) {
        Opacity o = frameOpacity(*pc, pic, frame, ox, oy);
        if (o != Opacity::Partial)
            return blit(pictureSurface(*pc, pic, o), ox + i0, oy + j0, i1 - i0, j1 - j0, cv.surface, dx + i0,
                        dy + j0);
    }
    const TintTable* tint = white ? nullptr : &tintTable(st);
    for (int j = j0; j < j1; ++j) {
        const uint32_t* src = pic.pixels.data() + size_t(oy + j) * pic.width + ox + i0;
        uint32_t* dst = cv.pixels + size_t(dy + j) * cv.width + dx + i0;
        auto cover = [src](int i) { return src[i] >> 24; };
        if (tint) putRow(dst, i1 - i0, t, cover, [src, tint](int i) { return (*tint)(src[i]); });
        else putRow(dst, i1 - i0, t, cover, [src](int i) { return src[i] & 0xFFFFFFu; });
    }
}

void fastDrawTransformed(const Picture& pic, int frame, int ox, int oy, double x, double y, double rot) {
    const Canvas cv = canvas();
    const DrawState& st = drawState();
    PictureDrawCache* pc = cacheOf(pic);
    if (!pc) return;
    TransformKey key{frame, x, y, st.sx, st.sy, st.rotation, st.alpha, st.r, st.g, st.b, st.blend, cv.width,
                     cv.height};
    const Transformed& t = transformedFor(*pc, key, pic, ox, oy, rot, st, cv);
    if (t.w <= 0 || t.h <= 0) return;
    if (t.surface)
        return blit(t.surface.get(), t.drawn.x, t.drawn.y, t.drawn.w, t.drawn.h, cv.surface, t.x0 + t.drawn.x,
                    t.y0 + t.drawn.y);
    for (int j = 0; j < t.h; ++j) {
        const uint32_t* src = t.argb.data() + size_t(j) * t.w;
        const Mix* mix = t.mix.data() + size_t(j) * t.w;
        uint32_t* dst = cv.pixels + size_t(t.y0 + j) * cv.width + t.x0;
        for (int i = 0; i < t.w; ++i) {
            uint32_t p = src[i];
            if (p >= 0xFF000000u) dst[i] = p;
            else if (p & kMixTag) dst[i] = mixPixel(p & 0xFFFFFFu, dst[i], mix[i]);
        }
    }
}

void fastFillRect(int x0, int y0, int x1, int y1) {
    const Canvas cv = canvas();
    const DrawState& st = drawState();
    const uint32_t rgb = uint32_t(st.r) << 16 | uint32_t(st.g) << 8 | uint32_t(st.b);
    double a = st.alpha;
    if (st.blend == BlendMode::Mask ? a < 0.5 : a <= 0) return;
    if (st.blend == BlendMode::Mask || a >= 1) {
        SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
        SDL_FillRect(cv.surface, &r, 0xFF000000u | rgb);
        return;
    }
    // One colour at one alpha: each channel's result depends only on what lies below.
    static struct {
        uint32_t rgb = 0;
        double a = -1;
        std::array<uint32_t, 256> red{}, green{}, blue{};
    } lut;
    if (lut.rgb != rgb || lut.a != a) {
        lut.rgb = rgb;
        lut.a = a;
        for (int d = 0; d < 256; ++d) {
            lut.red[d] = uint32_t(mixExact(st.r, d, a)) << 16;
            lut.green[d] = uint32_t(mixExact(st.g, d, a)) << 8;
            lut.blue[d] = uint32_t(mixExact(st.b, d, a));
        }
    }
    for (int y = y0; y < y1; ++y) {
        uint32_t* dst = cv.pixels + size_t(y) * cv.width;
        for (int x = x0; x < x1; ++x) {
            uint32_t d = dst[x];
            dst[x] = 0xFF000000u | lut.red[(d >> 16) & 0xFF] | lut.green[(d >> 8) & 0xFF] | lut.blue[d & 0xFF];
        }
    }
}

void fastBlitCoverage(const uint8_t* cov, int w, int h, int pitch, int x, int y) {
    const Canvas cv = canvas();
    const DrawState& st = drawState();
    int i0, j0, i1, j1;
    if (!clipToFrame(cv, x, y, w, h, i0, j0, i1, j1)) return;
    const CoverageTable& t = coverageTable(st);
    if (t.drawsNothing) return;
    const uint32_t rgb = uint32_t(st.r) << 16 | uint32_t(st.g) << 8 | uint32_t(st.b);
    for (int j = j0; j < j1; ++j) {
        const uint8_t* src = cov + size_t(j) * pitch + i0;
        putRow(cv.pixels + size_t(y + j) * cv.width + x + i0, i1 - i0, t, [src](int i) { return uint32_t(src[i]); },
               [rgb](int) { return rgb; });
    }
}

}  // namespace

const Drawing kFastDrawing{fastDrawUnscaled, fastDrawTransformed, fastFillRect, fastBlitCoverage};

}  // namespace plat::internal
