#pragma once

#include <QColor>

// The contrast ratio of two colours as the accessibility guidelines measure
// it: (L1 + 0.05) / (L2 + 0.05) of their relative luminances, lighter over
// darker; 1 for equal colours, 21 for black on white. Text needs 4.5.
double contrastRatio(const QColor &a, const QColor &b);
// The relative luminance of an sRGB colour (0 black, 1 white).
double relativeLuminance(const QColor &colour);
