// Input. Every query first handles the window system's pending events.
// Keys are named by these codes.
#pragma once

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

// Input that the program makes itself instead of the keyboard and the
// mouse (the input script, replay.h), fed through the same queues as real
// events, so every query above takes it as it takes theirs.
namespace inject {
void keyDown(int code);  // a press: counts a hit and types its character
void keyUp(int code);
void press(int code);    // down and up
void typeChar(int ch);   // a character alone, without a key hit
void requestClose();
void moveMouse(int x, int y);
void click(int button);  // button 1 or 2 down and up, at the pointer
}  // namespace inject

}  // namespace plat
