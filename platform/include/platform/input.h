// Input. Every query first handles the window system's pending events.
// Keys are named by these codes.
#pragma once
#include <functional>

namespace plat {

enum Key : int {
    kKeyBackspace = 8, kKeyTab = 9,
    kKeyEnter = 13, kKeyEscape = 27, kKeySpace = 32,
    kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40,
    kKeyA = 65, kKeyC = 67, kKeyD = 68, kKeyF = 70, kKeyL = 76, kKeyS = 83, kKeyW = 87,
};

// Presses of a key since the last query of that key; the query clears them.
// A held key counts once.
int keyHits(int code);
// The next typed character from the queue, 0 when none.
int nextChar();
// Forgets all pending key hits and typed characters.
void flushKeys();
// True once for a window-close request; it stays pending until asked.
bool closeRequested();

void showPointer();
void hidePointer();
bool pointerVisible();

int mouseX();
int mouseY();
// Presses of mouse button 1 (left) or 2 (right) since the last query.
int mouseHits(int button);

// Handles pending window events (every query above does this first).
void pumpEvents();

// Scripted input, fed through the same queues as real events.
namespace test {
void keyDown(int code);   // a press (counts a hit, types its character)
void keyUp(int code);
void press(int code);     // down and up
void typeChar(int ch);    // a character alone, without a key hit
void requestClose();
void moveMouse(int x, int y);
void mouseDown(int button);
void mouseUp(int button);
void click(int button);
// Called at the start of every pumpEvents (polling loops included).
void setPumpHook(std::function<void()> hook);
// Drops every pending hit, character, close request, the hooks and a
// replayed script.
void resetInput();
}  // namespace test

}  // namespace plat
