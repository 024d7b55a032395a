#pragma once

#include <QImage>

#include <algorithm>
#include <cmath>
#include <random>

// The frame the effect benchmarks filter: smooth colour gradients, a few
// hard shapes, noise. bench_effects and bench_preview measure on the same.
inline QImage benchTestFrame(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            int r = int(128 + 100 * std::sin(6.0 * u + 2.0 * v));
            int g = int(128 + 100 * std::cos(4.0 * v - 3.0 * u));
            int b = ((x / 97 + y / 61) % 3) * 100;
            const int n = int(rng() % 17) - 8;
            line[x] = qRgb(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255), std::clamp(b + n, 0, 255));
        }
    }
    return image;
}
