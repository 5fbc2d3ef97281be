// The baseline side of the benchmarks: a frame drawn with bare SDL2 calls
// (SDL_BlitSurface, SDL_BlitScaled, SDL_FillRect) into a 640 x 480 ARGB8888
// surface, from pictures decoded by bare libpng. Nothing here calls the
// project's own code, so the baselines measure the libraries alone.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SDL_Surface;
struct SDL_Renderer;

namespace bench {

// One drawing operation of a frame, in screen pixels.
struct Draw {
    enum Kind { Picture, Rect, Text };
    Kind kind = Picture;
    // Picture: the file (relative to the data folder), the frame size and
    // the frame's index in the file (frames counted left to right, top to
    // bottom). Text: the text, drawn in the built-in 8 x 10 font.
    std::string file;
    std::string text;
    int frameW = 0, frameH = 0, frame = 0;
    int x = 0, y = 0, w = 0, h = 0;  // destination; w, h scale a picture when they differ from the frame
    uint8_t r = 255, g = 255, b = 255, a = 255;  // tint and alpha
};
using DrawList = std::vector<Draw>;

// Counts of what a list draws, for the report.
struct DrawCounts {
    int pictures = 0, rects = 0, texts = 0, glyphs = 0;
};
DrawCounts countDraws(const DrawList& list);

// The list as lines of text and back, so the bare window program draws the
// list the benchmark derived. readDrawList returns false on a malformed line.
std::string writeDrawList(const DrawList& list);
bool readDrawList(const std::string& text, DrawList& list, std::string& error);

// A PNG decoded by libpng's simplified API into ARGB8888; in a picture
// without an alpha channel pure black is made transparent, as the game does.
// Null (with the reason) when the file cannot be decoded; opaque tells
// whether every pixel is fully opaque.
SDL_Surface* loadPngSurface(const std::string& path, std::string& error, bool* opaque = nullptr);

class BareCanvas {
public:
    // Loads every picture the list names from dataDir, and makes the glyph
    // surfaces of the built-in font. Check ok() afterwards.
    BareCanvas(const std::string& dataDir, const DrawList& list);
    ~BareCanvas();
    BareCanvas(const BareCanvas&) = delete;
    BareCanvas& operator=(const BareCanvas&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Loads pictures a later list names (already loaded ones are kept).
    bool addPictures(const DrawList& list);
    // Fills the frame with black and draws the list onto it.
    void drawFrame(const DrawList& list);
    SDL_Surface* frame() const { return frame_; }

private:
    void drawOne(const Draw& d);
    std::string dataDir_;
    std::string error_;
    SDL_Surface* frame_ = nullptr;
    SDL_Renderer* blender_ = nullptr;  // software renderer on the frame, for translucent rectangles
    struct Picture {
        SDL_Surface* surface = nullptr;
        bool opaque = false;
    };
    std::map<std::string, Picture> pictures_;
    std::vector<SDL_Surface*> glyphs_;  // characters 32 .. 126
};

}  // namespace bench
