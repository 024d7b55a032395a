// The overall progress of a job and its time left, from the step reports.
#include "job/ProgressEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace conversion;

TEST(ProgressEstimate, StepWeightsCoverTheStepsThatRun)
{
    struct Case {
        const char *name;
        bool sound, trimmed;
        double end;
    } cases[] = {{"whole with sound", true, false, 1.0},
                 {"whole silent", false, false, 1.0},
                 {"trimmed to 70 %", true, true, 0.7},
                 {"trimmed at the very start", true, true, 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StepWeights w = stepWeights(c.sound, c.trimmed, c.end);
        EXPECT_NEAR(std::accumulate(w.share.begin(), w.share.end(), 0.0), 1.0, 1e-12);
        EXPECT_EQ(w.share[0] > 0.0, c.sound);
        EXPECT_EQ(w.share[5] > 0.0, c.sound);
        EXPECT_EQ(w.share[7] > 0.0, c.trimmed); // the cut runs only when trimmed
        EXPECT_GT(w.share[3], w.share[1]);      // filtering weighs most
        EXPECT_GT(w.share[3], w.share[6]);
        // The job reaches exactly 1 at the end of its last step.
        EXPECT_NEAR(overallFraction(w, stepCount(c.trimmed), 1.0), 1.0, 1e-12);
    }
    // A cut that ends later costs more.
    EXPECT_LT(stepWeights(true, true, 0.3).share[7] / stepWeights(true, true, 0.3).share[6],
              stepWeights(true, true, 0.9).share[7] / stepWeights(true, true, 0.9).share[6]);
    EXPECT_EQ(stepCount(false), 7);
    EXPECT_EQ(stepCount(true), 8);
}

TEST(ProgressEstimate, OverallFractionGrowsWithTheStepsAndHoldsItsBounds)
{
    const StepWeights w = stepWeights(true, true, 0.8);
    double previous = -1.0;
    for (int step = 1; step <= 8; ++step)
        for (double f : {0.0, 0.25, 0.5, 1.0}) {
            const double now = overallFraction(w, step, f);
            EXPECT_GE(now, previous) << step << " " << f;
            previous = now;
        }
    EXPECT_DOUBLE_EQ(overallFraction(w, 1, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(overallFraction(w, 4, 0.5), w.share[0] + w.share[1] + w.share[2] + w.share[3] / 2);
    // The end of a step is the start of the next.
    EXPECT_DOUBLE_EQ(overallFraction(w, 4, 1.0), overallFraction(w, 5, 0.0));
    // Out-of-range reports stay inside 0..1.
    EXPECT_DOUBLE_EQ(overallFraction(w, 0, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(overallFraction(w, 4, -3.0), overallFraction(w, 4, 0.0));
    EXPECT_DOUBLE_EQ(overallFraction(w, 4, 7.0), overallFraction(w, 4, 1.0));
    EXPECT_DOUBLE_EQ(overallFraction(w, 4, std::nan("")), overallFraction(w, 4, 0.0));
    EXPECT_DOUBLE_EQ(overallFraction(w, 9, 0.5), 1.0);
}

TEST(ProgressEstimate, TimeLeftWaitsUntilItCanBeEstimated)
{
    TimeLeftEstimator e;
    EXPECT_FALSE(e.secondsLeft());
    e.update(1.0, 0.2); // far along, but too early
    EXPECT_FALSE(e.secondsLeft());
    TimeLeftEstimator slow;
    slow.update(10.0, 0.01); // long enough, but hardly started
    EXPECT_FALSE(slow.secondsLeft());
    slow.update(12.0, 0.03);
    ASSERT_TRUE(slow.secondsLeft());
    EXPECT_NEAR(*slow.secondsLeft(), 12.0 * 0.97 / 0.03, 1e-9);
    slow.update(13.0, 1.0);
    EXPECT_EQ(slow.secondsLeft(), std::optional<double>(0.0));
}

TEST(ProgressEstimate, TimeLeftFollowsASteadyJobAndSmoothsAJump)
{
    // A job of 100 s at a steady rate, reported twice a second.
    TimeLeftEstimator steady;
    for (double t = 0.5; t <= 90.0; t += 0.5) {
        steady.update(t, t / 100.0);
        if (t >= 3.0) {
            ASSERT_TRUE(steady.secondsLeft()) << t;
            EXPECT_NEAR(*steady.secondsLeft(), 100.0 - t, 1e-6) << t;
        }
    }

    // A job that was 10 % along after 10 s, then a step went much faster:
    // 50 % at 11 s. The raw figure falls from 90 s to 11 s; the shown one
    // moves towards it, but not all the way at once, and counts down.
    TimeLeftEstimator jump;
    jump.update(10.0, 0.1);
    ASSERT_TRUE(jump.secondsLeft());
    EXPECT_NEAR(*jump.secondsLeft(), 90.0, 1e-9);
    jump.update(11.0, 0.5);
    const double shown = *jump.secondsLeft();
    EXPECT_LT(shown, 89.0);
    EXPECT_GT(shown, 11.0);
    // With no new progress it first goes on falling towards the raw figure,
    // then follows it up: a job that stalls needs longer.
    double last = shown;
    for (double t = 12.0; t <= 16.0; t += 1.0) {
        jump.update(t, 0.5);
        EXPECT_LT(*jump.secondsLeft(), last) << t;
        last = *jump.secondsLeft();
    }
    for (double t = 17.0; t <= 40.0; t += 1.0)
        jump.update(t, 0.5);
    EXPECT_GT(*jump.secondsLeft(), 25.0);
    EXPECT_LT(*jump.secondsLeft(), 40.0); // 40 s for half the job: about 40 s more, seen a little late

    // A report from the past or a step starting again at 0 changes nothing.
    const double before = *jump.secondsLeft();
    jump.update(5.0, 0.9);
    jump.update(30.0, 0.2);
    EXPECT_DOUBLE_EQ(*jump.secondsLeft(), before);
}

TEST(ProgressEstimate, TimeLeftIsRoundedToReadCalmly)
{
    struct Case {
        double seconds;
        int h, m, s;
    } cases[] = {{-1, 0, 0, 1},   {0.2, 0, 0, 1},  {3.2, 0, 0, 4},   {9.9, 0, 0, 10},  {10.1, 0, 0, 15},
                 {57, 0, 1, 0},   {59.9, 0, 1, 0}, {60.5, 0, 2, 0},  {119, 0, 2, 0},   {3599, 1, 0, 0},
                 {3601, 1, 1, 0}, {7260, 2, 1, 0}, {std::nan(""), 0, 0, 1}};
    for (const Case &c : cases) {
        const RoundedTime t = roundedTimeLeft(c.seconds);
        EXPECT_EQ(t.hours, c.h) << c.seconds;
        EXPECT_EQ(t.minutes, c.m) << c.seconds;
        EXPECT_EQ(t.seconds, c.s) << c.seconds;
    }
}
