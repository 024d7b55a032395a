#pragma once

#include <QImage>

#include <span>

// Steadies a video frame before a look sees it: where the source did not
// change since the frames before it, the frame is blended with them, so the
// camera's grain and the compression's flicker, which differ from frame to
// frame, do not make lines blink and levels jump there. Where the picture
// changed (motion, a cut, a change of light), the frame stays as it is.
//
// For each earlier frame p (the nearest first, at most kSteadyingFrames):
//   D = the mean, over the 3 × 3 pixels around, of the change of the pixel
//       (the mean of |Δ| of its three channels): grain alone stays low,
//       while a moving texture or edge raises it, whichever way it moves,
//       and so does a change of colour;
//   S = smoothstep(kSteadyingMovingShare, kSteadyingStillShare, the share
//       of the picture's pixels that changed less than kSteadyingStill): 1
//       for a still camera, 0 for a moving one and after a cut, where only
//       a few pixels resemble the frame before by chance;
//   w = S · (1 − smoothstep(kSteadyingGrain, kSteadyingChange, D));
// result = (frame + Σ w · p) / (1 + Σ w), channel by channel.
//
// It depends only on the frames passed in, keeps nothing between calls, and
// gives the same result whatever the number of threads. With no earlier
// frame, or none that resembles this one anywhere, the result is the frame
// itself, bit for bit.
namespace effects {

// How many source frames before a frame its look reads: what a video's
// reader hands the filter with each frame, and what a render that starts
// inside a video decodes before its first frame and discards.
constexpr int kSteadyingFrames = 2;

// The mean change of lightness (levels) up to which a pixel is blended
// fully with an earlier frame, and from which it is not blended at all.
constexpr float kSteadyingGrain = 3.0f;
constexpr float kSteadyingChange = 10.0f;
// A still camera: the pixels that changed by less than kSteadyingStill
// (levels, twice the grain) make up at least kSteadyingStillShare of the
// picture; below kSteadyingMovingShare the camera moved (or the scene was
// cut) and the frame is not steadied. Blending without following the motion
// is right only for what stands still: with the camera moving, the places
// that resemble the frame before change from frame to frame, and blending
// them makes a restless texture of its own. (A fixed camera's street keeps
// 91-98 % of its pixels still; a hand-held shot 30-90 %, a cut about 2 %.)
constexpr float kSteadyingStill = 6.0f;
constexpr float kSteadyingMovingShare = 0.80f;
constexpr float kSteadyingStillShare = 0.92f;

// `frame` steadied by `previous` (the frames just before it, the nearest
// first; more than kSteadyingFrames are not read, null ones and ones of
// another size are passed over). The result is in the working format (RGB32).
QImage steadied(const QImage &frame, std::span<const QImage> previous);

} // namespace effects
