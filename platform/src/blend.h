// Mixing a colour over the frame in integers, with exactly the pixels of the
// double formula lround(c * a + d * (1 - a)) that defines the blend.
#pragma once
#include <cmath>
#include <cstdint>

namespace plat::internal {

// The defining formula for one channel: colour c over d at coverage a.
inline int mixExact(int c, int d, double a) { return int(std::lround(c * a + d * (1 - a))); }

// A coverage 0 < a <= 1 with its fixed-point form: 24 fraction bits, rounded.
struct Mix {
    double a = 0;
    uint32_t fixed = 0;
};
inline Mix mixOf(double a) { return Mix{a, uint32_t(std::lround(std::ldexp(a, 24)))}; }

namespace detail {
constexpr uint32_t kOne = 1u << 24, kHalf = 1u << 23;
// The fixed-point sum lies within 128 units (of 2^-24) of the exact value,
// the double formula within far less than one; only a sum this near a half
// could round the other way, and that one is left to the double formula.
constexpr uint32_t kGuard = 256;
}  // namespace detail

inline int mixChannel(int c, int d, const Mix& m) {
    using namespace detail;
    uint32_t v = uint32_t(c) * m.fixed + uint32_t(d) * (kOne - m.fixed);  // at most 255 << 24
    if ((v & (kOne - 1)) - (kHalf - kGuard) <= 2 * kGuard) return mixExact(c, d, m.a);
    return int((v + kHalf) >> 24);
}

// An opaque frame pixel with rgb mixed over it.
inline uint32_t mixPixel(uint32_t rgb, uint32_t dst, const Mix& m) {
    int r = mixChannel(int((rgb >> 16) & 0xFF), int((dst >> 16) & 0xFF), m);
    int g = mixChannel(int((rgb >> 8) & 0xFF), int((dst >> 8) & 0xFF), m);
    int b = mixChannel(int(rgb & 0xFF), int(dst & 0xFF), m);
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

}  // namespace plat::internal
