// The reference drawing: one pixel at a time in doubles. It defines every
// pixel; the fast drawing (blit.cpp) gives the very same ones, and the tests
// hold the two against each other (plat::test::setReferenceDrawing).
#include <algorithm>

#include "blend.h"
#include "canvas.h"

namespace plat::internal {

namespace {

// Puts one pixel of colour (r, g, b) with coverage a (0..1, already including
// the drawing alpha) onto the frame under the blend mode.
void plot(const Canvas& cv, const DrawState& st, int x, int y, int r, int g, int b, double a) {
    if (x < 0 || y < 0 || x >= cv.width || y >= cv.height) return;
    uint32_t& dst = cv.pixels[size_t(y) * cv.width + x];
    if (st.blend == BlendMode::Mask) {
        // Mask mode leaves out what is less than half opaque, the rest is solid.
        if (a < 0.5) return;
        dst = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
        return;
    }
    if (a <= 0) return;
    if (a > 1) a = 1;
    int dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
    int nr = mixExact(r, dr, a);
    int ng = mixExact(g, dg, a);
    int nb = mixExact(b, db, a);
    dst = 0xFF000000u | (uint32_t(nr) << 16) | (uint32_t(ng) << 8) | uint32_t(nb);
}

void drawUnscaled(const Picture& pic, int, int ox, int oy, int dx, int dy) {
    const Canvas cv = canvas();
    const DrawState& st = drawState();
    int x0 = std::max(0, -dx), y0 = std::max(0, -dy);
    int x1 = std::min(pic.frameWidth, cv.width - dx), y1 = std::min(pic.frameHeight, cv.height - dy);
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i) {
            uint32_t p = pic.pixel(ox + i, oy + j);
            uint32_t pa = p >> 24;
            if (!pa) continue;
            int r, g, b;
            tinted(st, p, r, g, b);
            plot(cv, st, dx + i, dy + j, r, g, b, pa / 255.0 * st.alpha);
        }
}

void drawTransformed(const Picture& pic, int, int ox, int oy, double x, double y, double rot) {
    const Canvas cv = canvas();
    const DrawState& st = drawState();
    forEachTransformedPixel(pic, ox, oy, x, y, rot, st, cv.width, cv.height, [](int, int, int, int) {},
                            [&](int px, int py, int r, int g, int b, double a) {
                                plot(cv, st, px, py, r, g, b, a * st.alpha);
                            });
}

void fillRect(int x0, int y0, int x1, int y1) {
    const Canvas cv = canvas();
    const DrawState& st = drawState();
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) plot(cv, st, px, py, st.r, st.g, st.b, st.alpha);
}

void blitCoverage(const uint8_t* cov, int w, int h, int pitch, int x, int y) {
    const Canvas cv = canvas();
    const DrawState& st = drawState();
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int c = cov[size_t(j) * pitch + i];
            if (c) plot(cv, st, x + i, y + j, st.r, st.g, st.b, c / 255.0 * st.alpha);
        }
}

}  // namespace

const Drawing kReferenceDrawing{drawUnscaled, drawTransformed, fillRect, blitCoverage};

}  // namespace plat::internal
