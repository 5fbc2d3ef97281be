// Texts of the built-in font, 8 pixels a character, centred on a column.
#pragma once
#include <string>

#include "platform/display.h"

// x at which a text of the built-in font's width is centred on column c.
inline int centredTextX(int column, const std::string& text) {
    return column - 4 * int(text.size());
}

inline void drawCentred(int column, const std::string& text, int y) {
    plat::drawText(text, centredTextX(column, text), y);
}
