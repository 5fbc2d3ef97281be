// The screens that the main loop runs and that wait on their own: title
// picture, title menu and the success screen.
#pragma once

void newGame();
void titleMenu();
[[noreturn]] void showSuccess();
