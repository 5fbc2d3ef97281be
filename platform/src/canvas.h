// The persistent frame and the drawing state, shared by display and fonts,
// and the two ways of drawing into the frame: the reference (reference.cpp),
// one pixel at a time in doubles, which defines the pixels, and the fast
// drawing (blit.cpp), which gives the very same pixels.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "platform/font.h"

struct SDL_Surface;

namespace plat::internal {

struct DrawState {
    int r = 255, g = 255, b = 255;
    double alpha = 1.0;
    double sx = 1.0, sy = 1.0;
    double rotation = 0.0;
    BlendMode blend = BlendMode::Mask;
    FontPtr font;
};

DrawState& drawState();

// The frame to draw into, and the same pixels as an SDL surface.
struct Canvas {
    uint32_t* pixels;
    int width, height;
    SDL_Surface* surface;
};
Canvas canvas();

// A way of drawing into the frame under the drawing state.
struct Drawing {
    // Frame f, at (ox, oy) in the picture, unscaled and unturned, top-left at (dx, dy).
    void (*drawUnscaled)(const Picture& pic, int frame, int ox, int oy, int dx, int dy);
    // Frame f, at (ox, oy) in the picture, scaled or turned by rot degrees, handle at (x, y).
    void (*drawTransformed)(const Picture& pic, int frame, int ox, int oy, double x, double y, double rot);
    // The rectangle of pixels x0 <= x < x1, y0 <= y < y1, inside the frame, in the tint colour.
    void (*fillRect)(int x0, int y0, int x1, int y1);
    // A coverage bitmap (0..255) in the tint colour at (x, y).
    void (*blitCoverage)(const uint8_t* cov, int w, int h, int pitch, int x, int y);
};
extern const Drawing kFastDrawing;
extern const Drawing kReferenceDrawing;
// The way in use: the fast one, unless a test asks for the reference.
const Drawing& drawing();

// Tinted colour of a straight-alpha ARGB pixel.
inline void tinted(const DrawState& st, uint32_t p, int& r, int& g, int& b) {
    r = int(((p >> 16) & 0xFF) * st.r / 255);
    g = int(((p >> 8) & 0xFF) * st.g / 255);
    b = int((p & 0xFF) * st.b / 255);
}

// Bilinear sample of a frame in premultiplied form, clamped to the frame.
inline void sampleBilinear(const Picture& pic, int ox, int oy, double u, double v, double& r, double& g, double& b,
                           double& a) {
    double fu = u - 0.5, fv = v - 0.5;
    int i0 = int(std::floor(fu)), j0 = int(std::floor(fv));
    double tu = fu - i0, tv = fv - j0;
    r = g = b = a = 0;
    for (int dj = 0; dj < 2; ++dj)
        for (int di = 0; di < 2; ++di) {
            double w = (di ? tu : 1 - tu) * (dj ? tv : 1 - tv);
            if (w <= 0) continue;
            int i = std::clamp(i0 + di, 0, pic.frameWidth - 1);
            int j = std::clamp(j0 + dj, 0, pic.frameHeight - 1);
            uint32_t p = pic.pixel(ox + i, oy + j);
            double pa = ((p >> 24) & 0xFF) / 255.0;
            a += w * pa;
            r += w * pa * ((p >> 16) & 0xFF);
            g += w * pa * ((p >> 8) & 0xFF);
            b += w * pa * (p & 0xFF);
        }
}

// The screen pixels of frame (ox, oy) of a picture scaled by (sx, sy) and
// turned by rot degrees (0 <= |rot| < 360) about its handle at (x, y), in a
// frame of width x height: box(x0, y0, x1, y1) with the inclusive box that
// holds them, then sink(px, py, r, g, b, a) with the tinted colour and the
// smoothed coverage a > 0, before the drawing alpha. Both ways of drawing go
// through here, so a scaled picture has one definition.
template <class Box, class Sink>
void forEachTransformedPixel(const Picture& pic, int ox, int oy, double x, double y, double rot,
                             const DrawState& st, int width, int height, Box&& box, Sink&& sink) {
    const int fw = pic.frameWidth, fh = pic.frameHeight;
    const double hx = pic.centreHandle ? fw / 2.0 : 0.0;
    const double hy = pic.centreHandle ? fh / 2.0 : 0.0;
    const double sx = st.sx, sy = st.sy;
    if (sx == 0.0 || sy == 0.0) return;
    const double rad = rot * M_PI / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    // Bounding box of the turned and scaled frame on the screen.
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    const double corners[4][2] = {{0, 0}, {double(fw), 0}, {0, double(fh)}, {double(fw), double(fh)}};
    for (auto& k : corners) {
        double lx = (k[0] - hx) * sx, ly = (k[1] - hy) * sy;
        double px = x + c * lx - s * ly, py = y + s * lx + c * ly;
        minX = std::min(minX, px); maxX = std::max(maxX, px);
        minY = std::min(minY, py); maxY = std::max(maxY, py);
    }
    int px0 = std::max(0, int(std::floor(minX))), py0 = std::max(0, int(std::floor(minY)));
    int px1 = std::min(width - 1, int(std::ceil(maxX))), py1 = std::min(height - 1, int(std::ceil(maxY)));
    box(px0, py0, px1, py1);
    for (int py = py0; py <= py1; ++py)
        for (int px = px0; px <= px1; ++px) {
            double dx = px + 0.5 - x, dy = py + 0.5 - y;
            double u = (c * dx + s * dy) / sx + hx;
            double v = (-s * dx + c * dy) / sy + hy;
            if (u < 0 || v < 0 || u >= fw || v >= fh) continue;
            double r, g, b, a;
            sampleBilinear(pic, ox, oy, u, v, r, g, b, a);
            if (a <= 0) continue;
            int ir = int(std::lround(r / a * st.r / 255));
            int ig = int(std::lround(g / a * st.g / 255));
            int ib = int(std::lround(b / a * st.b / 255));
            sink(px, py, std::min(ir, 255), std::min(ig, 255), std::min(ib, 255), a);
        }
}

}  // namespace plat::internal
