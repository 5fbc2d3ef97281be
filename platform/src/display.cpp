#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "canvas.h"
#include "internal.h"
#include "platform/input.h"
#include "platform/system.h"

namespace plat {

namespace {
struct Display {
    int width = 640, height = 480, depth = 0, hz = 60;
    std::vector<uint32_t> frame = std::vector<uint32_t>(640 * 480, 0xFF000000u);
    std::string title;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    uint64_t presents = 0;
    uint32_t lastPresentTicks = 0;
    std::function<void()> presentHook;
};
Display g_d;
internal::DrawState g_state;

int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

void destroyWindow() {
    if (g_d.texture) SDL_DestroyTexture(g_d.texture);
    if (g_d.renderer) SDL_DestroyRenderer(g_d.renderer);
    if (g_d.window) SDL_DestroyWindow(g_d.window);
    g_d.texture = nullptr;
    g_d.renderer = nullptr;
    g_d.window = nullptr;
}

void createWindow() {
    destroyWindow();
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (g_d.depth == 32) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    g_d.window = SDL_CreateWindow(g_d.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, g_d.width,
                                  g_d.height, flags);
    if (!g_d.window) raise(std::string("Cannot open the display: ") + SDL_GetError());
    g_d.renderer = SDL_CreateRenderer(g_d.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!g_d.renderer) g_d.renderer = SDL_CreateRenderer(g_d.window, -1, SDL_RENDERER_SOFTWARE);
    if (!g_d.renderer) raise(std::string("Cannot open the display: ") + SDL_GetError());
    // Full screen shows the frame scaled with hard pixels, letterboxed.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_RenderSetLogicalSize(g_d.renderer, g_d.width, g_d.height);
    g_d.texture = SDL_CreateTexture(g_d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    g_d.width, g_d.height);
    if (!g_d.texture) raise(std::string("Cannot open the display: ") + SDL_GetError());
}
}  // namespace

internal::DrawState& internal::drawState() { return g_state; }

SDL_Window* internal::window() { return g_d.window; }

void internal::shutdownDisplay() {
    destroyWindow();
    g_d.presentHook = nullptr;
}

void setWindowTitle(const std::string& title) { g_d.title = title; }

void openDisplay(int width, int height, int depth, int hz) {
    g_d.width = width;
    g_d.height = height;
    g_d.depth = depth == 32 ? 32 : 0;
    g_d.hz = hz > 0 ? hz : 60;
    g_d.frame.assign(size_t(width) * height, 0xFF000000u);
    resetDrawState();
    if (!isHeadless()) createWindow();
}

int displayDepth() { return g_d.depth; }
int displayWidth() { return g_d.width; }
int displayHeight() { return g_d.height; }

void present() {
    if (!isHeadless() && g_d.renderer) {
        SDL_UpdateTexture(g_d.texture, nullptr, g_d.frame.data(), g_d.width * 4);
        SDL_SetRenderDrawColor(g_d.renderer, 0, 0, 0, 255);
        SDL_RenderClear(g_d.renderer);
        SDL_RenderCopy(g_d.renderer, g_d.texture, nullptr, nullptr);
        SDL_RenderPresent(g_d.renderer);
        // Pace to the refresh rate even where the driver does not wait.
        uint32_t period = 1000u / uint32_t(g_d.hz);
        uint32_t now = SDL_GetTicks();
        uint32_t spent = now - g_d.lastPresentTicks;
        if (spent < period) SDL_Delay(period - spent);
        g_d.lastPresentTicks = SDL_GetTicks();
    }
    ++g_d.presents;
    pumpEvents();
    if (g_d.presentHook) g_d.presentHook();
}

uint64_t presentCount() { return g_d.presents; }

void clearFrame() { std::fill(g_d.frame.begin(), g_d.frame.end(), 0xFF000000u); }

void setColor(int r, int g, int b) {
    g_state.r = clampByte(r);
    g_state.g = clampByte(g);
    g_state.b = clampByte(b);
}
void setAlpha(double a) { g_state.alpha = a < 0 ? 0 : a > 1 ? 1 : a; }
void setScale(double sx, double sy) {
    g_state.sx = sx;
    g_state.sy = sy;
}
void setRotation(double degrees) { g_state.rotation = degrees; }
void setBlend(BlendMode mode) { g_state.blend = mode; }
BlendMode blend() { return g_state.blend; }

void resetDrawState() {
    g_state = internal::DrawState();
    g_state.font = builtinFont();
}

void internal::plot(int x, int y, int r, int g, int b, double a) {
    if (x < 0 || y < 0 || x >= g_d.width || y >= g_d.height) return;
    uint32_t& dst = g_d.frame[size_t(y) * g_d.width + x];
    if (g_state.blend == BlendMode::Mask) {
        // Mask mode leaves out what is less than half opaque, the rest is solid.
        if (a < 0.5) return;
        dst = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
        return;
    }
    if (a <= 0) return;
    if (a > 1) a = 1;
    int dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
    int nr = int(std::lround(r * a + dr * (1 - a)));
    int ng = int(std::lround(g * a + dg * (1 - a)));
    int nb = int(std::lround(b * a + db * (1 - a)));
    dst = 0xFF000000u | (uint32_t(nr) << 16) | (uint32_t(ng) << 8) | uint32_t(nb);
}

void internal::blitCoverage(const uint8_t* cov, int w, int h, int pitch, int x, int y) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int c = cov[size_t(j) * pitch + i];
            if (c) plot(x + i, y + j, g_state.r, g_state.g, g_state.b, c / 255.0 * g_state.alpha);
        }
}

namespace {
// Tinted colour of a straight-alpha ARGB pixel.
inline void tinted(uint32_t p, int& r, int& g, int& b) {
    r = int(((p >> 16) & 0xFF) * g_state.r / 255);
    g = int(((p >> 8) & 0xFF) * g_state.g / 255);
    b = int((p & 0xFF) * g_state.b / 255);
}

// Bilinear sample of a frame in premultiplied form, clamped to the frame.
void sampleBilinear(const Picture& pic, int ox, int oy, double u, double v, double& r, double& g, double& b,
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
}  // namespace

void drawPicture(const Picture* pic, double x, double y, int frame) {
    int ox, oy;
    if (!pic || !pic->frameOrigin(frame, ox, oy)) return;
    const int fw = pic->frameWidth, fh = pic->frameHeight;
    const double hx = pic->centreHandle ? fw / 2.0 : 0.0;
    const double hy = pic->centreHandle ? fh / 2.0 : 0.0;
    const double sx = g_state.sx, sy = g_state.sy;
    const double rot = std::fmod(g_state.rotation, 360.0);

    if (sx == 1.0 && sy == 1.0 && rot == 0.0) {
        // Unscaled and unturned: pixel for pixel, no smoothing.
        int dx = int(std::floor(x - hx + 0.5)), dy = int(std::floor(y - hy + 0.5));
        int x0 = std::max(0, -dx), y0 = std::max(0, -dy);
        int x1 = std::min(fw, g_d.width - dx), y1 = std::min(fh, g_d.height - dy);
        for (int j = y0; j < y1; ++j)
            for (int i = x0; i < x1; ++i) {
                uint32_t p = pic->pixel(ox + i, oy + j);
                uint32_t pa = p >> 24;
                if (!pa) continue;
                int r, g, b;
                tinted(p, r, g, b);
                internal::plot(dx + i, dy + j, r, g, b, pa / 255.0 * g_state.alpha);
            }
        return;
    }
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
    int px1 = std::min(g_d.width - 1, int(std::ceil(maxX))), py1 = std::min(g_d.height - 1, int(std::ceil(maxY)));
    for (int py = py0; py <= py1; ++py)
        for (int px = px0; px <= px1; ++px) {
            double dx = px + 0.5 - x, dy = py + 0.5 - y;
            double u = (c * dx + s * dy) / sx + hx;
            double v = (-s * dx + c * dy) / sy + hy;
            if (u < 0 || v < 0 || u >= fw || v >= fh) continue;
            double r, g, b, a;
            sampleBilinear(*pic, ox, oy, u, v, r, g, b, a);
            if (a <= 0) continue;
            int ir = int(std::lround(r / a * g_state.r / 255));
            int ig = int(std::lround(g / a * g_state.g / 255));
            int ib = int(std::lround(b / a * g_state.b / 255));
            internal::plot(px, py, std::min(ir, 255), std::min(ig, 255), std::min(ib, 255), a * g_state.alpha);
        }
}

void drawRect(double x, double y, double w, double h) {
    double rw = w * g_state.sx, rh = h * g_state.sy;
    int x0 = int(std::floor(x + 0.5)), y0 = int(std::floor(y + 0.5));
    int x1 = int(std::floor(x + rw + 0.5)), y1 = int(std::floor(y + rh + 0.5));
    x0 = std::max(x0, 0); y0 = std::max(y0, 0);
    x1 = std::min(x1, g_d.width); y1 = std::min(y1, g_d.height);
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) internal::plot(px, py, g_state.r, g_state.g, g_state.b, g_state.alpha);
}

const uint32_t* framePixels() { return g_d.frame.data(); }

uint32_t framePixel(int x, int y) {
    if (x < 0 || y < 0 || x >= g_d.width || y >= g_d.height) return 0;
    return g_d.frame[size_t(y) * g_d.width + x];
}

bool saveFrame(const std::string& pngPath) { return savePNG(pngPath, g_d.width, g_d.height, g_d.frame.data()); }

namespace test {
void setPresentHook(std::function<void()> hook) { g_d.presentHook = std::move(hook); }
}  // namespace test

}  // namespace plat
