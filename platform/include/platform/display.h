// The display and drawing. Everything is drawn into a persistent 640 x 480
// (or the opened size) ARGB frame that keeps its content after a present;
// presenting copies it to the window.
#pragma once
#include <cstdint>
#include <string>

#include "platform/picture.h"

namespace plat {

enum class BlendMode { Mask, Alpha };

// Title of the window opened next.
void setWindowTitle(const std::string& title);
// depth 0: a window; 32: full screen (the frame scaled with hard pixels,
// letterboxed). Opening again replaces the display and resets the drawing
// state; pictures and fonts stay usable.
void openDisplay(int width, int height, int depth, int hz);
int displayDepth();
int displayWidth();
int displayHeight();

// Shows the frame, paced to the refresh rate. A frame equal to the one the
// window shows is not sent again, unless the system asked for the window to
// be painted (exposed, restored, resized, ...); it counts as a present all
// the same.
void present();
// Fills the frame with black.
void clearFrame();

// Drawing state. Initial: white, alpha 1, scale 1, rotation 0, mask mode,
// the built-in font.
void setColor(int r, int g, int b);  // each limited to 0..255
void setAlpha(double a);
void setScale(double sx, double sy);
void setRotation(double degrees);    // clockwise on the screen
void setBlend(BlendMode mode);
BlendMode blend();
void resetDrawState();

// Frame f of a picture with its handle at (x, y); a frame the picture does
// not have draws nothing. Scale and rotation act about the handle.
void drawPicture(const Picture* pic, double x, double y, int frame = 0);
inline void drawPicture(const PicturePtr& pic, double x, double y, int frame = 0) {
    drawPicture(pic.get(), x, y, frame);
}
// Filled rectangle, top-left corner (x, y), in the tint colour.
void drawRect(double x, double y, double w, double h);
// Text with its top-left corner at (x, y) in the current font and tint.
void drawText(const std::string& text, double x, double y);

// The frame's pixels, ARGB, displayWidth() * displayHeight().
const uint32_t* framePixels();
uint32_t framePixel(int x, int y);
bool saveFrame(const std::string& pngPath);

// Number of presents since init.
uint64_t presentCount();

}  // namespace plat
