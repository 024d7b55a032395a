#pragma once

#include "effects/Planes.h"

#include <QImage>

#include <functional>

// The ink of the toon's outlines and of the sketch, from the flow DoG
// (EdgeOperator.h): inkOf's soft threshold, then a pencil's softness. The
// ink is blurred by a Gaussian of kInkSoftness (pixels at 1080 lines, scaled
// with the picture like the lines, edgeScale), so a line's darkness falls
// off over a pixel or two instead of at once, and its faintest part (below
// kInkPaper) goes, so the paper or the colours around a line stay clean:
//   ink = clamp((G(σ) ∗ inkOf(H, φ, ε) − p) / (1 − p), 0, 1).
// (A darker core, all above 0.94 made black, took back a third of what the
// softness gives on moving lines.)
// A crisp black line that shifts by a fraction of a pixel from frame to
// frame, as lines on moving things do, changes a large share of its pixels
// (and costs the encoder as much); a soft one changes a little of each. The
// result does not depend on the number of threads.
namespace effects {

constexpr float kInkSoftness = 1.2f;
constexpr float kInkPaper = 0.12f;

// The blurred ink of a picture (working format), with sharpness φ and
// threshold ε as inkOf takes them: each row of the flow DoG is inked as it
// is made (flowDoGRows), then the plane is blurred. paperOf of each value is
// the ink (0 none .. 1 black), taken by the looks in their last pass over
// the picture.
Plane softInk(const QImage &picture, float sharpness, float threshold);
// The same handed over row by row (y, the w values, valid during the call)
// as the rows are made, in strips of rows on the effect workers, without a
// plane: strip() is called once for each strip, on the thread that makes
// it, and gives the function that takes the strip's rows in order. The
// blur runs in the flow DoG's strips (flowDoGRows with a halo).
using InkRow = std::function<void(int y, const float *row)>;
void softInkRows(const QImage &picture, float sharpness, float threshold, const std::function<InkRow()> &strip);
__attribute__((always_inline)) inline float paperOf(float blurred)
{
    constexpr float scale = 1.0f / (1.0f - kInkPaper);
    const float k = (blurred - kInkPaper) * scale;
    return k > 0.0f ? (k < 1.0f ? k : 1.0f) : 0.0f;
}

} // namespace effects
