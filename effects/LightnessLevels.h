#pragma once

#include "effects/Planes.h"

#include <cstdint>

// The toon's quantizer: levels of perceptual lightness (Oklab L, Ottosson
// 2020) with soft steps, each colour keeping its Oklab chroma.
namespace effects {

// How sharp the steps between levels are: the tanh quantization of
// Winnemöller, Olsen and Gooch (2006), Q = b + (Δ/2) tanh(φ (L − b)), b the
// nearest border between two levels Δ apart, with
// φ = max(kToonStepSharpness / Δ, kToonStepMinimum). Away from a border the
// value is exactly the level (the tanh, a rational form, reaches 1 at
// φ |L − b| = 3); across it, a smooth ramp half a level wide (and 0.05 of
// the lightness range for few levels), so
// skies get no staircase and a pixel near a border does not flip a whole
// level with the grain.
constexpr float kToonStepSharpness = 12.0f;
constexpr float kToonStepMinimum = 120.0f;
// Colours are drawn grey where their relative chroma C / (L + floor) is
// below kToonGreyChroma, in full colour from twice that: relative, so dark
// but clearly coloured areas keep their colour, and the floor keeps the
// noise in shadows from tinting them.
constexpr float kToonChromaFloor = 0.1f;
constexpr float kToonGreyChroma = 0.03f;

// The lightness that decides a pixel's level (its guide) is its own, drawn
// towards the mean lightness around it (a Gaussian of kToonGuideSigma
// pixels at 1080 lines) as far as the surroundings are flat: by a weight
// that falls from 1 to 0 as the pixel's difference from that mean and the
// spread of the surroundings (their standard deviation) grow past
// kToonGuideReach levels. So the grain and the small shading of a soft
// picture no longer choose the level where the surroundings are within a
// level or two of one lightness, and a border between levels follows the
// broad shape of the lightness instead of flipping with each frame's noise
// and each small motion; near a strong edge (a spread of more than a level
// or two) each pixel keeps its own lightness, so no halo is drawn beside
// it. It depends on the picture alone.
constexpr float kToonGuideSigma = 24.0f;
constexpr float kToonGuideReach = 2.0f;

// Oklab lightness (0..1) of one row of working-format pixels.
void lightnessRow(const std::uint32_t *in, float *out, int w);

// The guide of every pixel of `picture` for K = `levels` levels, the
// surroundings blurred at σ = `sigma` pixels (below 2: the lightness
// itself); none (empty) where levelsRow needs none, below 2 levels or from 256.
Plane levelGuide(const QImage &picture, int levels, float sigma);

// Colour levels of one row of working-format pixels: K = `levels` evenly
// spaced levels of Oklab lightness from black to white (0 or 1: one level,
// everything mid-grey; 256 or more: the lightness kept as it is), each
// pixel's level decided by `guide` (the row of levelGuide; without one, the
// pixel's own lightness).
void levelsRow(const std::uint32_t *in, std::uint32_t *out, int w, int levels, const float *guide = nullptr);

} // namespace effects
