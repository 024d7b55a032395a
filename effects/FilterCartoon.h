#pragma once

#include <QImage>

#include <cstdint>

// Turns one image into its cartoon, toon or sketch version on the CPU. Each
// operation runs its whole chain of stages for the one image and returns a
// new image of the input's pixel size, or a null image for a null input.
// Values arrive unchanged: nothing here clamps or rescales them.
class FilterCartoon {
public:
    // Unsharp mask (blur radius in pixels, intensity), then Kuwahara.
    QImage ApplyFilter(const QImage &image, float blurRadius, float intensity, std::int64_t kuwaharaRadius) const;
    // Black outlines where the edge strength passes `threshold`, colours
    // quantized to `quantizationLevels` levels.
    QImage ApplyFilterToon(const QImage &image, float quantizationLevels, float threshold) const;
    // The edges drawn dark on white, scaled by `edgeStrength`.
    QImage ApplyFilterSketch(const QImage &image, float edgeStrength) const;
};
