// The screens that wait on their own: title picture, title menu, death
// screens and the success screen.
#pragma once
#include <string>

void newGame();
void titleMenu();
void showDeathScreen(int state);
[[noreturn]] void showSuccess();

// x at which a text of the built-in font's width is centred on column c.
inline int centredTextX(int column, const std::string& text) {
    return column - 4 * int(text.size());
}
