#include "job/ProgressEstimate.h"

#include <algorithm>
#include <cmath>

namespace conversion {

namespace {

// Shares of whole conversions of 640×360 and 1280×720 clips with sound,
// 6–10 s at 25 fps, default look (mirlonda-convert's timings; each step
// includes its 0.1 s timer): the filtering takes about two fifths, the two
// encodes most of the rest. The cut decodes up to the end of the kept range
// and so costs about the MP4 encode times that end (measured 0.68–0.70 at an
// end of 70 %).
constexpr std::array<double, 8> kMeasuredShares = {
    0.02,  // 1 extract the sound
    0.14,  // 2 extract the frames
    0.005, // 3 list the frames
    0.40,  // 4 filter every frame
    0.23,  // 5 encode the filtered frames
    0.015, // 6 add the sound
    0.20,  // 7 encode the MP4
    0.0,   // 8 cut the kept range (set from the range)
};

double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

} // namespace

StepWeights stepWeights(bool hasAudio, bool trimmed, double cutEndFraction)
{
    StepWeights w;
    w.share = kMeasuredShares;
    if (!hasAudio)
        w.share[0] = w.share[5] = 0.0;
    if (trimmed)
        w.share[7] = w.share[6] * std::max(0.05, clamp01(cutEndFraction));
    double total = 0.0;
    for (double s : w.share)
        total += s;
    for (double &s : w.share)
        s /= total;
    return w;
}

int stepOfRun(int run) { return run <= 1 ? run + 1 : run + 3; }

int stepCount(bool trimmed) { return trimmed ? 8 : 7; }

double overallFraction(const StepWeights &weights, int step, double stepFraction)
{
    if (step < 1)
        return 0.0;
    double done = 0.0;
    for (int i = 0; i < std::min(step - 1, int(weights.share.size())); ++i)
        done += weights.share[std::size_t(i)];
    if (step <= int(weights.share.size()))
        done += weights.share[std::size_t(step - 1)] * clamp01(stepFraction);
    return clamp01(done);
}

void TimeLeftEstimator::update(double elapsedSeconds, double fraction)
{
    if (!std::isfinite(elapsedSeconds) || elapsedSeconds < m_lastElapsed)
        return;
    fraction = clamp01(fraction);
    const double dt = elapsedSeconds - m_lastElapsed;
    m_lastElapsed = elapsedSeconds;
    // A report can only move the job forward; a step that starts at 0 again
    // does not move it back.
    m_fraction = std::max(m_fraction, fraction);
    if (m_fraction >= 1.0) {
        m_left = 0.0;
        return;
    }
    if (m_fraction < m_tuning.minimumFraction || elapsedSeconds < m_tuning.minimumElapsed)
        return;
    const double raw = elapsedSeconds * (1.0 - m_fraction) / m_fraction;
    if (!m_left) {
        m_left = raw;
        return;
    }
    // Between reports the shown time counts down; each report pulls it
    // towards the raw figure, the more the longer it has been.
    const double counted = std::max(0.0, *m_left - dt);
    const double pull = m_tuning.smoothingSeconds > 0.0 ? 1.0 - std::exp(-dt / m_tuning.smoothingSeconds) : 1.0;
    m_left = counted + pull * (raw - counted);
}

std::optional<double> TimeLeftEstimator::secondsLeft() const { return m_left; }

RoundedTime roundedTimeLeft(double seconds)
{
    RoundedTime t;
    if (!std::isfinite(seconds) || seconds < 1.0) {
        t.seconds = 1;
        return t;
    }
    if (seconds < 10.0) {
        t.seconds = int(std::ceil(seconds));
        return t;
    }
    if (seconds < 60.0) {
        t.seconds = std::min(60, int(std::ceil(seconds / 5.0)) * 5);
        if (t.seconds == 60) {
            t.seconds = 0;
            t.minutes = 1;
        }
        return t;
    }
    const long minutes = long(std::ceil(seconds / 60.0));
    t.hours = int(minutes / 60);
    t.minutes = int(minutes % 60);
    return t;
}

} // namespace conversion
