#pragma once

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

// Colour levels of one row of working-format pixels: K = `levels` evenly
// spaced levels of Oklab lightness from black to white (0 or 1: one level,
// everything mid-grey; 256 or more: the lightness kept as it is).
void levelsRow(const std::uint32_t *in, std::uint32_t *out, int w, int levels);

} // namespace effects
