/*
 * Keeps the single frame that all drawing writes into, the drawing state, and the window that
 * shows the frame. openDisplay sizes the frame to opaque black and opens a window unless headless.
 * Drawing calls go through drawing() to the fast or the reference way, which write into canvas().
 * present sends the frame to the window only when it differs from what was last shown or a repaint
 * is due, paces to the refresh rate, then pumps events and runs the test hook. Window and
 * render-reset events set repaint, so the next present sends the frame again.
 */
#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "canvas.h"
#include "internal.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/testing.h"

namespace plat {

namespace {
// The defaults give a 640x480 opaque black frame at 60 Hz, so drawing before openDisplay still has
// a frame to write into.
struct Display {
    int width = 640, height = 480, depth = 0, hz = 60;
    std::vector<uint32_t> frame = std::vector<uint32_t>(640 * 480, 0xFF000000u);
    std::string title;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    uint64_t presents = 0;
    // What the window shows: a present of the very same frame sends nothing,
    // unless the system asked for the window to be painted again.
    std::vector<uint32_t> shown;
    bool repaint = true;
    uint64_t framesShown = 0;
    uint32_t lastPresentTicks = 0;
    std::function<void()> presentHook;
    SDL_Surface* surface = nullptr;  // wraps frame, made on first need
};
Display g_d;
internal::DrawState g_state;
bool g_reference = false;

// The pointer is cleared so that canvas() makes a new surface on its next call instead of using a
// freed one.
void freeFrameSurface() {
    if (g_d.surface) SDL_FreeSurface(g_d.surface);
    g_d.surface = nullptr;
}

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
    // Destroying first lets openDisplay be called again without leaving the earlier window,
    // renderer and texture behind.
    destroyWindow();
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (g_d.depth == 32) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    g_d.window = SDL_CreateWindow(g_d.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, g_d.width,
                                  g_d.height, flags);
    if (!g_d.window) raise(std::string("Cannot open the display: ") + SDL_GetError());
    g_d.renderer = SDL_CreateRenderer(g_d.window, -1, SDL_RENDERER_PRESENTVSYNC);
    // When a vsync renderer cannot be made, a software renderer is tried before giving up.
    if (!g_d.renderer) g_d.renderer = SDL_CreateRenderer(g_d.window, -1, SDL_RENDERER_SOFTWARE);
    if (!g_d.renderer) raise(std::string("Cannot open the display: ") + SDL_GetError());
    // Full screen shows the frame scaled with hard pixels, letterboxed.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // The renderer scales the fixed-size frame to whatever size the window has, keeping its shape.
    SDL_RenderSetLogicalSize(g_d.renderer, g_d.width, g_d.height);
    g_d.texture = SDL_CreateTexture(g_d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    g_d.width, g_d.height);
    if (!g_d.texture) raise(std::string("Cannot open the display: ") + SDL_GetError());
    // A new texture holds nothing yet, so the next present must send the frame even if it matches
    // shown.
    g_d.repaint = true;
}

bool frameIsShown() {
    // A size mismatch, such as after openDisplay changes the size, counts as not shown. Otherwise
    // every pixel is compared on each present.
    return !g_d.repaint && g_d.shown.size() == g_d.frame.size() &&
           std::memcmp(g_d.shown.data(), g_d.frame.data(), g_d.frame.size() * sizeof(uint32_t)) == 0;
}

void showFrame() {
    SDL_UpdateTexture(g_d.texture, nullptr, g_d.frame.data(), g_d.width * 4);
    SDL_SetRenderDrawColor(g_d.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_d.renderer);
    SDL_RenderCopy(g_d.renderer, g_d.texture, nullptr, nullptr);
    SDL_RenderPresent(g_d.renderer);
    // The copy is what the next present compares against.
    g_d.shown = g_d.frame;
    g_d.repaint = false;
    ++g_d.framesShown;
}
}  // namespace

internal::DrawState& internal::drawState() { return g_state; }

const internal::Drawing& internal::drawing() {
    return g_reference ? internal::kReferenceDrawing : internal::kFastDrawing;
}

internal::Canvas internal::canvas() {
    SDL_Surface*& sf = g_d.surface;
    // The surface only borrows the frame's pixels. frame.assign in openDisplay may move them or
    // change the size, so the surface is rebuilt whenever it no longer matches.
    if (!sf || sf->pixels != g_d.frame.data() || sf->w != g_d.width || sf->h != g_d.height) {
        freeFrameSurface();
        sf = SDL_CreateRGBSurfaceWithFormatFrom(g_d.frame.data(), g_d.width, g_d.height, 32, g_d.width * 4,
                                                SDL_PIXELFORMAT_ARGB8888);
        if (!sf) raise(std::string("Cannot draw: ") + SDL_GetError());
    }
    return {g_d.frame.data(), g_d.width, g_d.height, sf};
}

void internal::noteWindowEvent(const SDL_Event& e) {
    if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) g_d.repaint = true;
    if (e.type != SDL_WINDOWEVENT) return;
    // The window's content may be lost, or it is scaled anew.
    switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN: case SDL_WINDOWEVENT_EXPOSED: case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: case SDL_WINDOWEVENT_MAXIMIZED: case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            g_d.repaint = true;
            break;
        default: break;
    }
}

void internal::shutdownDisplay() {
    destroyWindow();
    freeFrameSurface();
    g_d.presentHook = nullptr;
}

void setWindowTitle(const std::string& title) { g_d.title = title; }

void openDisplay(int width, int height, int depth, int hz) {
    g_d.width = width;
    g_d.height = height;
    // Any depth other than 32 is kept as 0, which means windowed, and an hz of 0 or less becomes
    // 60.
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
        if (!frameIsShown()) showFrame();
        // Pace to the refresh rate even where the driver does not wait.
        uint32_t period = 1000u / uint32_t(g_d.hz);
        uint32_t now = SDL_GetTicks();
        uint32_t spent = now - g_d.lastPresentTicks;
        if (spent < period) SDL_Delay(period - spent);
        // Read after the delay, so the next period starts when this present ends.
        g_d.lastPresentTicks = SDL_GetTicks();
    }
    // Counted even when headless or before a window exists.
    ++g_d.presents;
    pumpEvents();
    if (g_d.presentHook) g_d.presentHook();
}

uint64_t presentCount() { return g_d.presents; }

// Writes opaque black straight into the frame through the surface that wraps it.
void clearFrame() { SDL_FillRect(internal::canvas().surface, nullptr, 0xFF000000u); }

void setColor(int r, int g, int b) {
    g_state.r = clampByte(r);
    g_state.g = clampByte(g);
    g_state.b = clampByte(b);
}
// Alpha is held to 0..1. Scale and rotation are stored as given.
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
    // A default DrawState has an empty font, so the built-in one is put back.
    g_state.font = builtinFont();
}

void drawPicture(const Picture* pic, double x, double y, int frame) {
    int ox, oy;
    if (!pic || !pic->frameOrigin(frame, ox, oy)) return;
    const int fw = pic->frameWidth, fh = pic->frameHeight;
    const double hx = pic->centreHandle ? fw / 2.0 : 0.0;
    const double hy = pic->centreHandle ? fh / 2.0 : 0.0;
    // fmod keeps the sign, so -370 becomes -10 and 720 becomes 0, which keeps |rot| below 360 as
    // forEachTransformedPixel requires.
    const double rot = std::fmod(g_state.rotation, 360.0);

    // Only an exact scale of 1 with no turn takes the pixel-for-pixel path. Any other scale goes
    // through smoothing.
    if (g_state.sx == 1.0 && g_state.sy == 1.0 && rot == 0.0) {
        // Unscaled and unturned: pixel for pixel, no smoothing.
        int dx = int(std::floor(x - hx + 0.5)), dy = int(std::floor(y - hy + 0.5));
        return internal::drawing().drawUnscaled(*pic, frame, ox, oy, dx, dy);
    }
    internal::drawing().drawTransformed(*pic, frame, ox, oy, x, y, rot);
}

void drawRect(double x, double y, double w, double h) {
    // Only the size is scaled, not the position. For example, x = 2.4, w = 3, sx = 1 gives x0 = 2
    // and x1 = 5, so pixels 2 to 4 are filled. A negative scale gives x1 <= x0, and nothing is
    // drawn.
    double rw = w * g_state.sx, rh = h * g_state.sy;
    int x0 = int(std::floor(x + 0.5)), y0 = int(std::floor(y + 0.5));
    int x1 = int(std::floor(x + rw + 0.5)), y1 = int(std::floor(y + rh + 0.5));
    x0 = std::max(x0, 0); y0 = std::max(y0, 0);
    x1 = std::min(x1, g_d.width); y1 = std::min(y1, g_d.height);
    if (x0 < x1 && y0 < y1) internal::drawing().fillRect(x0, y0, x1, y1);
}

const uint32_t* framePixels() { return g_d.frame.data(); }

uint32_t framePixel(int x, int y) {
    // Outside the frame the answer is 0, which differs from the opaque black that clearing writes.
    if (x < 0 || y < 0 || x >= g_d.width || y >= g_d.height) return 0;
    return g_d.frame[size_t(y) * g_d.width + x];
}

bool saveFrame(const std::string& pngPath) { return savePNG(pngPath, g_d.width, g_d.height, g_d.frame.data()); }

namespace test {
// The hook runs at the end of every present, after events are pumped.
void setPresentHook(std::function<void()> hook) { g_d.presentHook = std::move(hook); }
uint64_t framesShown() { return g_d.framesShown; }
void setReferenceDrawing(bool on) { g_reference = on; }
}  // namespace test

}  // namespace plat
