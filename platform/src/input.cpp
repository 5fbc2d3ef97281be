/*
 * Gathers keyboard, text, mouse and window-close input from SDL events into one global state that
 * the query functions drain. Every query pumps first: the test hook, then the feeder, then SDL's
 * queue unless headless or events are uninitialised. A key or button counts a hit only when it
 * goes from up to down, so auto-repeat and repeated downs add nothing; keyHits and mouseHits
 * return and reset their counts, and nextChar pops a queue of typed characters. The inject
 * functions push synthetic input through the same helpers, and the test ones reach the state
 * directly.
 */
#include "platform/input.h"

#include <SDL.h>

#include <deque>
#include <functional>
#include <map>
#include <set>

#include "internal.h"
#include "platform/testing.h"

namespace plat {

namespace {
struct InputState {
    // Presses per key code since that code was last read.
    std::map<int, int> hits;
    std::set<int> held;
    std::deque<int> chars;
    bool closePending = false;
    int mx = 0, my = 0;
    // Indexed by button number 1..3; slot 0 is never used.
    int buttonHits[4] = {0, 0, 0, 0};
    bool buttonHeld[4] = {false, false, false, false};
    bool pointerVisible = true;
    std::function<void()> pumpHook;
    std::function<void()> feeder;
};
InputState g_in;
bool g_headless = false;

int codeOf(SDL_Keycode k) {
    // Letters map to upper-case codes, e.g. SDLK_c to 'C'; digit keycodes already equal '0'..'9'.
    if (k >= SDLK_a && k <= SDLK_z) return int('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return int(k);
    switch (k) {
        case SDLK_RETURN: case SDLK_KP_ENTER: return kKeyEnter;
        case SDLK_ESCAPE: return kKeyEscape;
        case SDLK_SPACE: return kKeySpace;
        case SDLK_BACKSPACE: return kKeyBackspace;
        case SDLK_TAB: return kKeyTab;
        case SDLK_LEFT: return kKeyLeft;
        case SDLK_UP: return kKeyUp;
        case SDLK_RIGHT: return kKeyRight;
        case SDLK_DOWN: return kKeyDown;
        // Other keys give 0, which pressed ignores, so they are never held or counted.
        default: return 0;
    }
}

// The character a key types without a text event of its own.
int controlCharOf(int code) {
    switch (code) {
        // These keys send no text event, so their codes are queued as characters themselves.
        case kKeyEnter: case kKeyEscape: case kKeyBackspace: case kKeyTab: return code;
        default: return 0;
    }
}

void pressed(int code) {
    if (code == 0 || g_in.held.count(code)) return;
    g_in.held.insert(code);
    ++g_in.hits[code];
}

// Button 1 (left), 2 (right) or 3 goes down: a hit unless it is held.
void buttonDown(int button) {
    if (button < 1 || button > 3 || g_in.buttonHeld[button]) return;
    g_in.buttonHeld[button] = true;
    ++g_in.buttonHits[button];
}

void buttonUp(int button) {
    if (button >= 1 && button <= 3) g_in.buttonHeld[button] = false;
}

// Other buttons give 0, which buttonDown and buttonUp ignore, so button 3 is reached only through
// inject::click and test::mouseDown.
int buttonOf(const SDL_MouseButtonEvent& e) {
    return e.button == SDL_BUTTON_LEFT ? 1 : e.button == SDL_BUTTON_RIGHT ? 2 : 0;
}

void handleEvent(const SDL_Event& e, bool dropKeys) {
    switch (e.type) {
        case SDL_QUIT: g_in.closePending = true; break;
        case SDL_WINDOWEVENT: case SDL_RENDER_TARGETS_RESET: case SDL_RENDER_DEVICE_RESET:
            internal::noteWindowEvent(e);
            break;
        case SDL_KEYDOWN: {
            // With dropKeys, presses and text are discarded while releases below still clear held
            // keys.
            if (dropKeys || e.key.repeat) break;
            int code = codeOf(e.key.keysym.sym);
            // The held check keeps a control character from being queued for a key that is already
            // down.
            if (code && !g_in.held.count(code)) {
                pressed(code);
                if (int ch = controlCharOf(code)) g_in.chars.push_back(ch);
            }
            break;
        }
        case SDL_KEYUP: g_in.held.erase(codeOf(e.key.keysym.sym)); break;
        case SDL_TEXTINPUT:
            if (dropKeys) break;
            // Each byte of the UTF-8 text is queued on its own, so a multi-byte character arrives
            // as several values.
            for (const char* p = e.text.text; *p; ++p) g_in.chars.push_back((unsigned char)*p);
            break;
        case SDL_MOUSEMOTION: g_in.mx = e.motion.x; g_in.my = e.motion.y; break;
        case SDL_MOUSEBUTTONDOWN:
            g_in.mx = e.button.x; g_in.my = e.button.y;
            buttonDown(buttonOf(e.button));
            break;
        case SDL_MOUSEBUTTONUP: buttonUp(buttonOf(e.button)); break;
        default: break;
    }
}

void pump(bool dropKeys) {
    if (g_in.pumpHook) g_in.pumpHook();
    if (g_in.feeder) g_in.feeder();
    // The hooks run even headless so tests and replays can feed input.
    if (g_headless || !SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e, dropKeys);
}
}  // namespace

void internal::initInput(bool headless) {
    g_headless = headless;
    // Replacing the state also drops the feeder and pump hook.
    g_in = InputState();
}

void internal::setInputFeeder(std::function<void()> feed) { g_in.feeder = std::move(feed); }

void internal::pumpDroppingKeys() {
    pump(true);
    // Releases may have reached the dialog instead, so every key is treated as up; one still down
    // counts as a new press.
    g_in.held.clear();
}

void pumpEvents() { pump(false); }

int keyHits(int code) {
    pumpEvents();
    auto it = g_in.hits.find(code);
    if (it == g_in.hits.end()) return 0;
    int n = it->second;
    g_in.hits.erase(it);
    return n;
}

int nextChar() {
    pumpEvents();
    if (g_in.chars.empty()) return 0;
    int c = g_in.chars.front();
    g_in.chars.pop_front();
    return c;
}

void flushKeys() {
    pumpEvents();
    // held is kept, so a key still down does not count again until released.
    g_in.hits.clear();
    g_in.chars.clear();
}

bool closeRequested() {
    pumpEvents();
    bool c = g_in.closePending;
    // A request is reported once.
    g_in.closePending = false;
    return c;
}

void showPointer() {
    g_in.pointerVisible = true;
    // The flag is kept even without video, so pointerVisible reports what was asked.
    if (!g_headless && SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_ENABLE);
}

void hidePointer() {
    g_in.pointerVisible = false;
    if (!g_headless && SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_DISABLE);
}

bool pointerVisible() { return g_in.pointerVisible; }

int mouseX() { pumpEvents(); return g_in.mx; }
int mouseY() { pumpEvents(); return g_in.my; }

int mouseHits(int button) {
    pumpEvents();
    if (button < 1 || button > 3) return 0;
    int n = g_in.buttonHits[button];
    g_in.buttonHits[button] = 0;
    return n;
}

namespace inject {
void keyDown(int code) {
    if (g_in.held.count(code)) return;
    pressed(code);
    int ch = controlCharOf(code);
    // Queues what typing would give: letters in lower case, e.g. 'Q' (81) becomes 'q' (113),
    // digits and space as their own codes.
    if (!ch && ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == kKeySpace))
        ch = (code >= 'A' && code <= 'Z') ? code + 32 : code;
    if (ch) g_in.chars.push_back(ch);
}
void keyUp(int code) { g_in.held.erase(code); }
// One hit, then release, so the next press counts again.
void press(int code) { keyDown(code); keyUp(code); }
void typeChar(int ch) { g_in.chars.push_back(ch); }
void requestClose() { g_in.closePending = true; }
void moveMouse(int x, int y) { g_in.mx = x; g_in.my = y; }
void click(int button) { buttonDown(button); buttonUp(button); }
}  // namespace inject

namespace test {
void mouseDown(int button) { buttonDown(button); }
void mouseUp(int button) { buttonUp(button); }
void setPumpHook(std::function<void()> hook) { g_in.pumpHook = std::move(hook); }
void resetInput() {
    // The SDL cursor is not reset, so the visibility flag is carried over to keep matching it.
    bool visible = g_in.pointerVisible;
    g_in = InputState();
    g_in.pointerVisible = visible;
}
}  // namespace test

}  // namespace plat
