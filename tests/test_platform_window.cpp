// The window shows the frame: a present of the frame the window already
// shows sends nothing, a changed pixel sends it, and the system's requests
// to paint the window again (SDL's window and renderer events) send it
// unchanged. The real platform on SDL's dummy video driver, whose software
// renderer draws into the window's surface, so the test reads what the
// window shows and pushes the system's events into SDL's own queue.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/testing.h"

namespace {

// The id of the program's window, from its own events as SDL queues them.
int SDLCALL recordWindowId(void* id, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT) *static_cast<Uint32*>(id) = e->window.windowID;
    return 1;
}

void drawScene() {
    plat::setColor(40, 120, 200);
    plat::drawRect(100, 50, 300, 200);
    plat::setColor(255, 255, 255);
    plat::drawText("Wrackholm", 120, 80);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        plat::shutdown();  // a headless start of another test in this process
        plat::init({false});
        SDL_AddEventWatch(recordWindowId, &windowId_);
        plat::openDisplay(640, 480, 0, 60);
        plat::pumpEvents();  // the window's own events of its opening
    }
    void TearDown() override {
        SDL_DelEventWatch(recordWindowId, &windowId_);
        plat::shutdown();
    }

    // Frames sent to the window by one present, which counts as one whatever it sends.
    uint64_t sentByPresent() {
        const uint64_t sent = plat::test::framesShown(), presents = plat::presentCount();
        plat::present();
        EXPECT_EQ(plat::presentCount(), presents + 1);
        return plat::test::framesShown() - sent;
    }

    SDL_Surface* windowSurface() {
        SDL_Window* window = SDL_GetWindowFromID(windowId_);
        SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
        if (!surface) ADD_FAILURE() << "no window surface: " << SDL_GetError();
        return surface;
    }

    // Whether the window shows exactly the frame.
    bool windowShowsFrame() {
        SDL_Surface* surface = windowSurface();
        if (!surface) return false;
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!argb || argb->w != 640 || argb->h != 480) {
            ADD_FAILURE() << "the window is not 640 x 480 ARGB";
            SDL_FreeSurface(argb);
            return false;
        }
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                uint32_t shown = static_cast<const uint32_t*>(argb->pixels)[size_t(y) * argb->pitch / 4 + x];
                if ((shown | 0xFF000000u) != plat::framePixel(x, y)) ++wrong;
            }
        SDL_FreeSurface(argb);
        return wrong == 0;
    }

    // What the system may do to a window that was covered or minimised.
    void loseWindowContent() {
        SDL_Surface* surface = windowSurface();
        if (surface) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 90, 90, 90));
    }

    Uint32 windowId_ = 0;
};

}  // namespace

TEST_F(WindowTest, AFrameIsSentOnlyWhenAPixelOfItChanged) {
    const struct {
        const char* what;
        std::function<void()> draw;
        uint64_t sent;
    } steps[] = {
        {"the first frame", [] {}, 1},
        {"the scene", drawScene, 1},
        {"nothing drawn", [] {}, 0},
        {"the scene drawn anew over a cleared frame", [] { plat::clearFrame(); drawScene(); }, 0},
        {"its last pixel changed", [] { plat::setColor(1, 2, 3); plat::drawRect(639, 479, 1, 1); }, 1},
        {"the same frame once more", [] {}, 0},
        {"its first pixel changed", [] { plat::setColor(1, 2, 3); plat::drawRect(0, 0, 1, 1); }, 1},
        {"the scene drawn anew, both pixels as before", [] { plat::clearFrame(); drawScene(); }, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.draw();
        EXPECT_EQ(sentByPresent(), step.sent);
        EXPECT_TRUE(windowShowsFrame());
    }
}

TEST_F(WindowTest, TheSystemsRequestToPaintTheWindowSendsTheUnchangedFrame) {
    const struct {
        const char* what;
        Uint32 type;
        Uint8 windowEvent;
        bool repaints;
    } events[] = {
        {"shown", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN, true},
        {"exposed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, true},
        {"resized", SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESIZED, true},
        {"size changed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, true},
        {"maximised", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MAXIMIZED, true},
        {"restored", SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, true},
        {"moved to another display", SDL_WINDOWEVENT, SDL_WINDOWEVENT_DISPLAY_CHANGED, true},
        {"render targets reset", SDL_RENDER_TARGETS_RESET, 0, true},
        {"render device reset", SDL_RENDER_DEVICE_RESET, 0, true},
        // Events that leave the window's content as it is.
        {"moved", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, false},
        {"focus gained", SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, false},
        {"pointer entered", SDL_WINDOWEVENT, SDL_WINDOWEVENT_ENTER, false},
    };
    drawScene();
    ASSERT_EQ(sentByPresent(), 1u);
    for (const auto& event : events) {
        SCOPED_TRACE(event.what);
        ASSERT_EQ(sentByPresent(), 0u) << "the frame is unchanged";
        loseWindowContent();
        SDL_Event e{};
        e.type = event.type;
        e.window.windowID = windowId_;
        e.window.event = event.windowEvent;
        e.window.data1 = 640;
        e.window.data2 = 480;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        plat::pumpEvents();
        EXPECT_EQ(sentByPresent(), event.repaints ? 1u : 0u);
        if (event.repaints) EXPECT_TRUE(windowShowsFrame());
        else EXPECT_FALSE(windowShowsFrame()) << "nothing was sent, so the window still shows what it lost";
    }
}

TEST_F(WindowTest, AWindowOpenedAnewIsSentItsFrame) {
    // As the game switches between full screen and a window: the frame after
    // opening is black, as the one the old window showed.
    for (int depth : {0, 32, 0}) {
        SCOPED_TRACE(depth);
        plat::clearFrame();
        plat::present();
        plat::openDisplay(640, 480, depth, 60);
        EXPECT_EQ(sentByPresent(), 1u);
        plat::pumpEvents();
    }
}
