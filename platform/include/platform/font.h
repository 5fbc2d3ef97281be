// Fonts: TrueType through FreeType, and the built-in 8-pixel font.
#pragma once
#include <memory>
#include <string>

namespace plat {

class Font;
using FontPtr = std::shared_ptr<Font>;

// A TrueType font at a pixel size, anti-aliased when smooth. nullptr on failure.
FontPtr loadFont(const std::string& path, int pixelSize, bool smooth = true);
// The built-in font: 8 pixels wide per character, at most 10 high.
FontPtr builtinFont();

void setFont(const FontPtr& font);
FontPtr currentFont();

// Width in pixels of a text in a font.
int textWidth(const FontPtr& font, const std::string& text);

}  // namespace plat
