/*
 * Pure arithmetic for placing a preview picture and working a cut bar, with no state kept between
 * calls. Sizes and positions are computed in double, while cut positions are percentages held as
 * float, so some results are narrowed on the way. Percentages become bar pixels for drawing, and
 * drags or key steps become percentages again.
 */
#include "preview/Geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

QRectF return_Best_Fit_Frame(QSizeF image, QSizeF box)
{
    const double w = image.width(), h = image.height();
    const double W = box.width(), H = box.height();
    // Nothing to place; a zero width would also make the step zero, and the
    // shrinking loop below would never end.
    if (!(w > 0.0) || !(h > 0.0))
        return QRectF(0, 0, 0, 0);
    // Step and aspect ratio are rounded to single precision on purpose: the
    // worked sizes (e.g. 633.6 for 320 wide in 640) depend on that rounding.
    const double step = float(w / 50.0);
    const double ratio = float(w / h);

    double width = w, height = h;
    if (W > w && H > h) {
        for (;;) {
            // The next size is tested before it is stored, so the last one that fits survives. As
            // a float, 6.4 lies just above 6.4, so 320 wide in 640 stops after 49 steps at 633.6.
            const double cw = width + step, ch = cw / ratio;
            if (cw > W || ch > H)
                break;
            width = cw;
            height = ch;
        }
    } else if (!(w <= W && h <= H)) {
        // Shrinking always ends: the width falls by a fixed step each time.
        do {
            width -= step;
            height = width / ratio;
        } while (!(width <= W && height <= H));
    }
    const double x = float((W - width) * 0.5);
    const double y = float((H - height) * 0.5);
    return QRectF(x, y, width, height);
}

CutBarGeometry cutBarGeometry(float startPercent, float endPercent, double barWidth)
{
    const float xs = float(double(startPercent) * barWidth / 100.0);
    const float xe = float(double(endPercent) * barWidth / 100.0);
    const float w = float(kCutHandleWidth);
    CutBarGeometry g;
    g.rectMenor = QRectF(xs, 0, kCutHandleWidth, kCutHandleHeight);
    g.rectMaior = QRectF(xe - w, 0, kCutHandleWidth, kCutHandleHeight);
    const float bandX = xs + w;
    // With 20 and 60 percent on a bar 200 wide, the handles cover 40–45 and 115–120, leaving a
    // band 70 wide from 45.
    g.band = QRectF(bandX, 0, (xe - w) - bandX, kCutHandleHeight);
    return g;
}

std::optional<float> dragPercent(double x, double previewWidth)
{
    // A zero or negative width also ends here, which keeps the divisor below positive.
    if (x <= 0.0 || x >= previewWidth)
        return std::nullopt;
    return float(x * 100.0 / previewWidth);
}

void keepCutRangeOrdered(float &start, float &end)
{
    if (start > end)
        std::swap(start, end);
}

float snapToCutRange(float position, float start, float end)
{
    if (start > position)
        return start;
    if (position > end)
        return end;
    return position;
}

double cutStepPercent(std::int64_t durationSeconds, double fps, bool bySecond)
{
    if (durationSeconds <= 0)
        return 0.0;
    // At 25 fps over 200 seconds, a frame is 0.04 s, or 0.02 percent.
    const double seconds = bySecond || !(fps > 0.0) ? 1.0 : 1.0 / fps;
    return seconds * 100.0 / double(durationSeconds);
}

double cutHandleHitWidth(double physicalDotsPerInch, double devicePixelRatio, double millimetres)
{
    const double dpi = physicalDotsPerInch >= 50.0 && physicalDotsPerInch <= 1200.0 ? physicalDotsPerInch : 96.0;
    const double ratio = devicePixelRatio > 0.0 ? devicePixelRatio : 1.0;
    return std::max(kCutHandleWidth, millimetres / 25.4 * dpi / ratio);
}

double steppedCutPercent(float from, int steps, double stepPercent)
{
    if (!(stepPercent > 0.0))
        return from;
    double at = double(from) / stepPercent;
    // Without this snap, float drift would carry into each further step; a value truly between
    // grid points keeps its offset.
    if (std::abs(at - std::round(at)) < 1e-3)
        at = std::round(at);
    return (at + steps) * stepPercent;
}
