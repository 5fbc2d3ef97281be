// Pictures: PNG files decoded whole into 32-bit ARGB, cut into frames.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/buffer.h"

namespace plat {

namespace internal {
struct PictureDrawCache;
}

// ARGB pixels, straight alpha, row-major; the decoder writes every one.
using PixelBuffer = UninitVector<uint32_t>;

class Picture {
public:
    int width = 0, height = 0;            // the whole picture
    int frameWidth = 0, frameHeight = 0;  // one frame
    int frameCount = 1;
    bool centreHandle = false;            // handle at the frame's centre, else top-left
    PixelBuffer pixels;                   // ARGB, straight alpha, row-major

    // Top-left corner of frame f in the picture, false when f does not exist.
    bool frameOrigin(int f, int& ox, int& oy) const;
    uint32_t pixel(int x, int y) const { return pixels[size_t(y) * width + x]; }

    // What drawing learns about the pixels on first draw (which frames are
    // opaque, scaled results last drawn). Pixels are set before a picture is
    // first drawn and not changed in place after.
    mutable std::shared_ptr<internal::PictureDrawCache> drawCache;
};
using PicturePtr = std::shared_ptr<Picture>;

// The centre-handle switch: pictures loaded while it is on get a centred handle.
void setCentreHandle(bool on);

// Every loader reads the size from the PNG header first: a picture wider or
// taller than this is refused before any pixel buffer is allocated, and so
// is one whose file is too small to hold the pixels its header claims.
constexpr int kMaxPictureSide = 8192;

// Loads a picture whole (one frame). In a picture without an alpha channel
// pure black becomes fully transparent. nullptr when it cannot be loaded;
// then `error` says why without naming the file: "no such file", "not a
// regular file", "not a PNG picture", "too large (...)", "broken (...)".
PicturePtr loadPicture(const std::string& path, std::string* error = nullptr);
// Loads a picture cut into frames of fw x fh, counted left to right and top
// to bottom, starting at frame `first`; count frames are kept, in one row.
PicturePtr loadFrames(const std::string& path, int fw, int fh, int count, int first = 0,
                      std::string* error = nullptr);

// A picture file read whole into memory with its header checked, decoded
// only when asked: a run of big pictures shown one at a time holds their
// files, a few kilobytes each, instead of all their pixels.
struct EncodedPicture {
    UninitVector<uint8_t> bytes;  // the PNG file as it is
    bool centreHandle = false;    // the centre-handle switch when it was read
};
using EncodedPicturePtr = std::shared_ptr<const EncodedPicture>;
// nullptr, with `error` as for loadPicture, when the file cannot be read or
// its header is no PNG's or claims too large a picture; a file of more than
// 64 MiB is refused unread, "too large (N bytes)".
EncodedPicturePtr readPicture(const std::string& path, std::string* error = nullptr);
// Whether readPicture would take the file now, found by its size and header
// alone: nothing of the size of the file or its pixels is held. False with
// `error` as readPicture gives it.
bool checkPicture(const std::string& path, std::string* error = nullptr);
// The picture that loadPicture gives for the same file, with the handle the
// switch had when the file was read.
PicturePtr decodePicture(const EncodedPicture& file, std::string* error = nullptr);

// A picture as a plain pixel map: ARGB with alpha FF where the file has no
// alpha channel, no black keying.
struct PixelMap {
    int width = 0, height = 0;
    PixelBuffer pixels;
    uint32_t pixel(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
// False when the file cannot be read or decoded; `error` says why, as above.
bool loadPixelMap(const std::string& path, PixelMap& out, std::string* error = nullptr);
// Reads only the header: the picture's size, whatever it is. False, with
// `error` as above, when the file is no PNG picture.
bool readPictureSize(const std::string& path, int& width, int& height, std::string* error = nullptr);

// Writes ARGB pixels as an RGBA PNG (tests, screenshots). False on failure.
bool savePNG(const std::string& path, int width, int height, const uint32_t* argb);

}  // namespace plat
