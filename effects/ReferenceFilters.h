#pragma once

#include "effects/Looks.h"

#include <QImage>

#include <cstdint>
#include <vector>

// Plain, direct versions of the blur-based stages, written for clarity, not
// speed: the yardstick the tests and benchmarks hold the fast stages against.
// Same working format and edge handling as the fast stages.
namespace effects::reference {

// Exact separable Gaussian of standard deviation radius / 3, the kernel cut
// off at 3σ and normalised, computed in floating point.
QImage gaussianBlur(const QImage &image, float radius);
// The unsharp mask on lightness with exact Gaussians.
QImage unsharpMask(const QImage &image, float blurRadius, float intensity);
// Smooth-weighted Kuwahara by summing every quadrant pixel by pixel:
// O(r²) per pixel.
QImage kuwahara(const QImage &image, std::int64_t radius);
// The anisotropic Kuwahara filter (AnisotropicKuwahara.h) by summing every
// window pixel by pixel over its bounding square, with exact Gaussians for
// the structure tensor.
QImage anisotropicKuwahara(const QImage &image, std::int64_t radius);
// The flow DoG of the toon and sketch looks (EdgeOperator.h) with exact
// Gaussians and the smoothings along the flow sampled pixel by pixel.
std::vector<float> flowDoG(const QImage &image);
// The cartoon operation built from the reference unsharp mask and
// anisotropic Kuwahara filter.
QImage cartoon(const QImage &image, const CartoonParameters &parameters);

} // namespace effects::reference
