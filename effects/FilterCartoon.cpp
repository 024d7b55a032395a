#include "effects/FilterCartoon.h"

// Placeholder until the effect engine lands: passes the picture through.
QImage FilterCartoon::ApplyFilter(const QImage &image, float, float, std::int64_t) const { return image; }
QImage FilterCartoon::ApplyFilterToon(const QImage &image, float, float) const { return image; }
QImage FilterCartoon::ApplyFilterSketch(const QImage &image, float) const { return image; }
