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
//   S = smoothstep(kSteadyingCutShare, kSteadyingStillShare, the share of
//       the picture's pixels that changed less than kSteadyingChange): 0
//       after a cut, where only a few pixels resemble the frame before by
//       chance, 1 wherever a part of the picture stood still;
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
// The shares of the picture standing still below which a frame counts as
// cut from the one before, and from which it is steadied fully. (A cut
// leaves about 2 % by chance; a hand-held shot keeps 50 % and more in its
// flat parts, a fixed camera over 95 %.)
constexpr float kSteadyingCutShare = 0.08f;
constexpr float kSteadyingStillShare = 0.25f;

// `frame` steadied by `previous` (the frames just before it, the nearest
// first; more than kSteadyingFrames are not read, null ones and ones of
// another size are passed over). The result is in the working format (RGB32).
QImage steadied(const QImage &frame, std::span<const QImage> previous);

} // namespace effects
