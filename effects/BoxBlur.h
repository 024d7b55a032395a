#pragma once

#include <array>
#include <cstdint>

// Stacked box blurs on interleaved 8-bit pixels: the
// building block of the Gaussian blurs of the effect stages and of the
// highlight and shadow adjustment. Each box pass costs the same per pixel whatever its radius.
namespace effects {

// The radii of three box blurs whose stacked variance is closest to σ²
// (a box of width w has variance (w² − 1) / 12). σ below about 0.6 gives
// radius 0, which leaves the picture as it is.
std::array<int, 3> boxRadiiForSigma(double sigma);

// Pixels of `channels` bytes (1 or 4), rows `stride` bytes apart. Source and
// target are both w × h and must not overlap; edges repeat outwards.
struct BoxBlurTarget {
    std::uint8_t *pixels;
    int stride;
};
struct BoxBlurSource {
    const std::uint8_t *pixels;
    int stride;
};

// Plain stacked box blur.
void stackedBoxBlur(BoxBlurSource src, BoxBlurTarget dst, int w, int h, int channels,
                    const std::array<int, 3> &radii);

// The single box of stackedBoxBlur with radii {r, 0, 0} on one channel,
// a row at a time, for sweeps that keep only a few rows: boxAcross makes
// one row of the pass across from a row of bytes readable from −r to
// w − 1 + r (the ends repeated); boxDown makes one output row from the 2r + 1
// rows of the pass across centred on it (the edge rows repeated). Both give
// the bytes stackedBoxBlur gives.
void boxAcross(const std::uint8_t *padded, std::uint8_t *out, int w, int radius);
void boxDown(const std::uint8_t *const *rows, std::uint8_t *out, int w, int radius);

} // namespace effects
