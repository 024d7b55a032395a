#pragma once

#include <array>
#include <optional>

// How far a whole conversion job has come and how long it still needs, from
// what its steps report. Pure arithmetic: the progress window feeds it the
// step that runs, that step's own progress and the clock.
namespace conversion {

// What each of the eight steps (index 0 is step 1) costs, as a share of the
// whole job. Steps that do not run for a job weigh nothing.
struct StepWeights {
    std::array<double, 8> share{};
};

// The shares measured on whole conversions (the figures are in the source),
// normalised to 1, for a job with or without sound, kept whole or trimmed
// with the kept range ending at `cutEndFraction` (0..1) of the video.
StepWeights stepWeights(bool hasAudio, bool trimmed, double cutEndFraction);

// The steps a job counts for its "Step N of M": 7 when kept whole (step 8,
// the cut, never runs), 8 when trimmed.
int stepCount(bool trimmed);

// The step (1..8) that runs the watched tool run `run` (0..5, see WatchedRun):
// the sound and the frames are extracted in steps 1 and 2, the four encodes
// run in steps 5 to 8.
int stepOfRun(int run);

// The job's progress from 0 to 1: the steps before `step` (1..8) done, and
// `stepFraction` (0..1) of `step` itself.
double overallFraction(const StepWeights &weights, int step, double stepFraction);

// The time left, smoothed so that the text does not jump with every report:
// the rate since the start gives a raw figure, and the shown figure follows
// it gently (it also counts down between reports). Nothing is estimated
// before the job has run a few seconds and come a little way.
class TimeLeftEstimator {
public:
    struct Tuning {
        double minimumElapsed = 3.0;   // seconds before the first estimate
        double minimumFraction = 0.02; // progress before the first estimate
        double smoothingSeconds = 4.0; // how quickly the shown figure follows the raw one
    };

    TimeLeftEstimator() = default;
    explicit TimeLeftEstimator(Tuning tuning) : m_tuning(tuning) {}

    // The job's progress `fraction` (0..1) at `elapsedSeconds` since it started.
    void update(double elapsedSeconds, double fraction);
    // Seconds left, once they can be estimated.
    std::optional<double> secondsLeft() const;

private:
    Tuning m_tuning;
    double m_lastElapsed = 0.0;
    double m_fraction = 0.0;
    std::optional<double> m_left;
};

// The time left as the window shows it, rounded so it reads calmly: whole
// seconds below a minute (to 5 s), then minutes; at least 1 second.
struct RoundedTime {
    int hours = 0, minutes = 0, seconds = 0;
};
RoundedTime roundedTimeLeft(double seconds);

} // namespace conversion
