// The persistent frame and the drawing state, shared by display and fonts.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "platform/font.h"

namespace plat::internal {

struct DrawState {
    int r = 255, g = 255, b = 255;
    double alpha = 1.0;
    double sx = 1.0, sy = 1.0;
    double rotation = 0.0;
    BlendMode blend = BlendMode::Mask;
    FontPtr font;
};

DrawState& drawState();

// Puts one pixel of colour (r, g, b) with coverage a (0..1, already
// including the drawing alpha) onto the frame under the blend mode.
void plot(int x, int y, int r, int g, int b, double a);
// Draws a coverage bitmap (0..255) in the tint colour at (x, y).
void blitCoverage(const uint8_t* cov, int w, int h, int pitch, int x, int y);

}  // namespace plat::internal
