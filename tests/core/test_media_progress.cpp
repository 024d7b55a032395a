/*
 * Checks the arithmetic that turns ffmpeg's progress text into a bar position, using literal
 * inputs and no process. lastReportedSeconds takes the raw bytes of one read and gives whole
 * seconds or nothing, progressPercent relates seconds to a length such as progressDenominator
 * picks, and progressBarValue fits a percentage into the bar's range. A last group of checks
 * settles after which run the progress window closes.
 */
#include "media/ProgressScanner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// One progress report as ffmpeg 5.1 writes it, ending in a carriage return.
QByteArray report(const char *time, int frame = 120)
{
    // The frame number is padded to five places, so 120 becomes "  120" and the text has the
    // spaces after "frame=" that a parser must cope with.
    return QByteArray("frame=") + QByteArray::number(frame).rightJustified(5, ' ')
         + " fps= 60 q=28.0 size=     256kB time=" + time + " bitrate= 512.0kbits/s speed=2.0x    \r";
}
} // namespace

TEST(ProgressScanner, LastCompleteReportOfOneRead)
{
    struct Case {
        const char *name;
        QByteArray read;
        std::optional<std::int64_t> seconds;
    };
    // Expected values are hours × 3600 + minutes × 60 + seconds with the fraction dropped:
    // 01:02:03.99 gives 3600 + 120 + 3 = 3723. An empty optional means there is nothing to show,
    // which differs from a report that reads as 0.
    const Case cases[] = {
        {"one report", report("00:00:04.00"), 4},
        {"two reports, the later counts", report("00:00:02.00") + report("00:00:06.00"), 6},
        {"cut after the seconds still counts", QByteArray("frame= 3 time=00:01:05"), 65},
        {"cut inside the seconds: the report before it", report("00:00:02.00") + "frame=   90 time=00:00:0", 2},
        {"cut inside the only report", QByteArray("size=  12kB time=00:00:1"), std::nullopt},
        {"no report at all", QByteArray("Input #0, mov, from 'a.mov':\n"), std::nullopt},
        {"N/A reads as 0", QByteArray("frame=    0 fps=0.0 q=0.0 size=N/A time=N/A bitrate=N/A\r"), 0},
        {"negative time reads as 0", QByteArray("size=N/A time=-00:00:00.02 bitrate=N/A\r"), 0},
        {"hours and minutes count", report("01:02:03.99"), 3723},
        {"later reports are found in any case", QByteArray("time=00:00:01.00 TIME=00:00:09.00 "), 9},
        {"the first must be lower case", QByteArray("TIME=00:00:09.00 "), std::nullopt},
        {"not UTF-8: nothing taken", QByteArray("time=00:00:05.00 \xff\xfe\r"), std::nullopt},
        {"UTF-8 letters are fine", QByteArray("from '/v/\xc3\xa4.mp4' time=00:00:07.00\r"), 7},
        {"empty read (end of stream)", QByteArray(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lastReportedSeconds(c.read), c.seconds) << c.name;
}

TEST(ProgressScanner, PercentAndBarValue)
{
    EXPECT_EQ(progressPercent(4, 8.0), 50.0f);
    EXPECT_EQ(progressPercent(30, 60.0), 50.0f);
    EXPECT_EQ(progressPercent(12, 10.0), 120.0f); // no clamping in the percentage itself
    EXPECT_EQ(progressPercent(1, 3.0), 100.0f / 3.0f);
    // A zero length gives no percentage instead of dividing by zero.
    EXPECT_EQ(progressPercent(5, 0.0), std::nullopt); // a clip under one second: the bar stays

    EXPECT_EQ(progressBarValue(50.0f, 0, 100), 50);
    EXPECT_EQ(progressBarValue(33.33f, 0, 100), 33);
    EXPECT_EQ(progressBarValue(120.0f, 0, 100), 100); // past the end shows the maximum
    EXPECT_EQ(progressBarValue(-3.0f, 0, 100), 0);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the
    // conversion; the minimum is the expected result.
    EXPECT_EQ(progressBarValue(std::nanf(""), 0, 100), 0);
}

TEST(ProgressScanner, DenominatorAndTheRunThatClosesTheWindow)
{
    EXPECT_EQ(progressDenominator(1, 8, 60), 8.0);
    EXPECT_EQ(progressDenominator(4, 8, 60), 8.0);
    EXPECT_EQ(progressDenominator(5, 125, 60), 60.0); // cutting: the kept range, whatever the video's length

    // These states keep the window open even with the full 0 to 100 range selected.
    for (std::uint64_t state : {0u, 1u, 2u, 3u})
        EXPECT_FALSE(closesProgressWindowAfterRun(state, 0.0f, 100.0f)) << state;
    // State 4 closes the window only if nothing is trimmed at either end; state 5 closes it
    // although the range starts at 10.
    EXPECT_TRUE(closesProgressWindowAfterRun(4, 0.0f, 100.0f));
    EXPECT_FALSE(closesProgressWindowAfterRun(4, 10.0f, 100.0f)); // a cut follows
    EXPECT_FALSE(closesProgressWindowAfterRun(4, 0.0f, 99.9f));
    EXPECT_TRUE(closesProgressWindowAfterRun(5, 10.0f, 100.0f));
}
