#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// Seconds of the last complete "time=HH:MM:SS" report in one read of the
// tool's error text, or nothing when the read holds no complete report or is
// not valid UTF-8.
std::optional<std::int64_t> lastReportedSeconds(const QByteArray &oneRead);

// Progress in percent, s × 100 ÷ d in single precision; nothing when the
// denominator is zero (the bar then stays where it is).
std::optional<float> progressPercent(std::int64_t seconds, double denominator);

// The value a bar of range minimum..maximum shows for `percent`: truncated,
// and held inside the range (a progress bar ignores values outside it, so a
// report past the end shows the maximum instead of leaving the bar behind).
int progressBarValue(float percent, int minimum, int maximum);

// The watched tool runs of a conversion, in their order; the value is the
// run's state (`u_Type_Progress`).
enum WatchedRun : int {
    RunExtractSound = 0,
    RunExtractFrames = 1,
    RunEncodeFrames = 2,
    RunAddSound = 3,
    RunEncodeMp4 = 4,
    RunCut = 5,
};

// Which denominator a watched run's progress uses: the kept range's length
// while cutting (state 5), the video's duration in every other state.
double progressDenominator(std::uint64_t state, std::int64_t durationSeconds, std::uint64_t segmentSeconds);

// Whether the end of the watched run in `state` ends the conversion's last
// run and so closes the progress window: the cut (state 5), or the MP4
// encoding (state 4) of a video kept whole (start exactly 0, end exactly 100).
bool closesProgressWindowAfterRun(std::uint64_t state, float cutStartPercent, float cutEndPercent);
