#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

// Places an image of size `image` inside a box of size `box`: the size steps
// by a fiftieth of the image's width, keeping its aspect ratio, until it is
// the largest that fits (growing) or the first that fits (shrinking); the
// result is centred in the box. Its origin is relative to the box's origin.
QRectF return_Best_Fit_Frame(QSizeF image, QSizeF box);

// ---- The cut bar ----

// Width and height of each handle; the handles and the band stand on the
// bar's bottom edge.
constexpr double kCutHandleWidth = 5.0;
constexpr double kCutHandleHeight = 15.0;

// The two handles and the band between them, for a start and an end in
// percent and a bar `barWidth` wide. x runs from the left edge; the rects'
// y is 0 at the bottom edge of the bar (callers flip it for drawing).
struct CutBarGeometry {
    QRectF rectMenor;
    QRectF rectMaior;
    QRectF band; // width may be zero or negative when the handles touch
};
CutBarGeometry cutBarGeometry(float startPercent, float endPercent, double barWidth);

// The percentage of a drag to `x` over a preview `previewWidth` wide, or
// nothing when x lies at or left of 0 or at or beyond the width.
std::optional<float> dragPercent(double x, double previewWidth);

// Keeps start ≤ end by exchanging the two when the start has passed the end.
void keepCutRangeOrdered(float &start, float &end);

// The position slider's value kept inside the kept range [start, end]; both
// comparisons are strict, so a value equal to a limit stays.
float snapToCutRange(float position, float start, float end);

// How far one key press moves a cut-bar handle, in percent of a video of
// `durationSeconds` whole seconds at `fps` frames a second: one frame, or one
// second. Nothing (0) for a video without a duration; one second's step when
// the frame rate is unknown.
double cutStepPercent(std::int64_t durationSeconds, double fps, bool bySecond);

// The width of a handle's hit area in the widget's (logical) pixels: at
// least `millimetres` on a screen of `physicalDotsPerInch` device pixels per
// inch (96 when the screen does not say, or says something implausible),
// shown at `devicePixelRatio` device pixels per logical one; never narrower
// than the drawn handle.
double cutHandleHitWidth(double physicalDotsPerInch, double devicePixelRatio = 1.0, double millimetres = 4.0);

// The value `steps` steps of `stepPercent` from `from`: a value on the
// steps' grid (within a thousandth of a step, which 32-bit values drift by)
// moves to the next point of the grid, so that frame steps stay on frames.
double steppedCutPercent(float from, int steps, double stepPercent);
