/*
 * Checks the conversions between seconds and the time texts used for durations, slider labels,
 * cuts and remaining time. Two parsers read whole seconds out of fixed positions in a text, while
 * timecodeFromSeconds goes the other way and truncates. timeAtPercent feeds that conversion, and
 * the length text it leads to is parsed again to get a cut's whole seconds. clockText is separate
 * and rounds to the nearest second.
 */
#include "media/TimeText.h"

#include <gtest/gtest.h>

#include <limits>

TEST(TimeText, WholeSecondsOfBothLayouts)
{
    struct Case {
        const char *text;
        bool leadingCharacter; // the layout read after "Duration:"
        std::int64_t seconds;
    };
    // Each piece is two characters wide, starting at offsets 0, 3 and 6, or one further on with
    // the leading character. A piece without a number counts as 0. "0 :1 :2 " splits into "0 ", "1
    // " and "2 ", giving 0 + 60 + 2 = 62.
    const Case cases[] = {
        {" 00:12:03.4", true, 723},
        {" 00:00:09.9", true, 9},        // the fraction is dropped
        {" 00:02:05", true, 125},
        {"00:02:05", false, 125},
        {"01:02:05.00", false, 3725},
        {"10:00:00", false, 36000},
        {"N/A", false, 0},               // a progress report without a time
        {" N/A, star", true, 0},
        {"-00:00:01.50", false, 0},      // pieces "-0", ":0", ":0"
        {"00:00:-5", false, -5},         // a sign inside a piece is read
        {"0 :1 :2 ", false, 62},         // digits stop at the first other character
        {"00:0", false, 0},              // too short: missing pieces read as 0
        {"", false, 0},
        {"", true, 0},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The two layouts differ by one character, so the flag has to pick the matching parser or
        // the pieces would be cut in the wrong places.
        const std::int64_t got = c.leadingCharacter ? Return_Seconds_From_Duration_Str(text)
                                                    : Return_Seconds_From_VOB_Duration_Str(text);
        EXPECT_EQ(got, c.seconds) << '"' << c.text << '"';
    }
}

TEST(TimeText, TimecodeRuleInSinglePrecision)
{
    struct Case {
        float t;
        const char *text;
        const char *whole;
    };
    // Milliseconds are truncated, not rounded, so the nearest float below 9.9 shows as .899. The
    // whole-second form drops the fraction too: 93.75 is 1 minute and 33.75 seconds, shown as
    // 00:01:33.
    const Case cases[] = {
        {12.5f, "00:00:12.500", "00:00:12"},
        {93.75f, "00:01:33.750", "00:01:33"},
        {9.9f, "00:00:09.899", "00:00:09"},       // held as 9.8999996
        {0.0f, "00:00:00.000", "00:00:00"},
        {3725.0f, "01:02:05.000", "01:02:05"},
        {375.0f, "00:06:15.000", "00:06:15"},
        {0.225f, "00:00:00.225", "00:00:00"},
        {-1.0f, "00:00:00.000", "00:00:00"},      // never a wrapped unsigned number
    };
    for (const Case &c : cases) {
        const Timecode tc = timecodeFromSeconds(c.t);
        EXPECT_EQ(tc.text().toStdString(), c.text) << c.t;
        EXPECT_EQ(tc.wholeSeconds().toStdString(), c.whole) << c.t;
    }
    // NaN compares false with everything, so a test for values below zero alone would let it
    // through.
    EXPECT_EQ(timecodeFromSeconds(std::numeric_limits<float>::quiet_NaN()).text(), QStringLiteral("00:00:00.000"));
}

TEST(TimeText, TimeAtPercentOfTheSliderAndTheCut)
{
    // Slider positions: duration, percent, label, extraction time.
    struct Case {
        std::int64_t duration;
        float percent;
        const char *label;
        const char *whole;
    };
    // The time is duration × percent ÷ 100 in single precision: 7 × 30 ÷ 100 is held just below
    // 2.1 and therefore reads 2.099. A duration of 0 stays at zero for a percentage of 55.
    const Case slider[] = {
        {125, 10.0f, "00:00:12.500", "00:00:12"}, {125, 0.0f, "00:00:00.000", "00:00:00"},
        {7, 30.0f, "00:00:02.099", "00:00:02"},   {90, 33.3f, "00:00:29.969", "00:00:29"},
        {3725, 100.0f, "01:02:05.000", "01:02:05"}, {0, 55.0f, "00:00:00.000", "00:00:00"},
    };
    for (const Case &c : slider) {
        const Timecode tc = timecodeFromSeconds(timeAtPercent(c.duration, c.percent));
        EXPECT_EQ(tc.text().toStdString(), c.label) << c.duration << " @ " << c.percent;
        EXPECT_EQ(tc.wholeSeconds().toStdString(), c.whole) << c.duration << " @ " << c.percent;
    }

    // The cut of a trimmed video: start = d × start% ÷ 100, length =
    // d × (end% − start%) ÷ 100, and the whole seconds of the length text.
    struct Cut {
        std::int64_t duration;
        float start, end;
        const char *startText, *lengthText;
        // Whole seconds of the kept part, which can be 0: 0.5% of 45 seconds is 0.225.
        std::int64_t segment;
    };
    const Cut cuts[] = {
        {125, 20.0f, 60.0f, "00:00:25.000", "00:00:50.000", 50},
        {90, 10.0f, 90.0f, "00:00:09.000", "00:01:12.000", 72},
        {750, 12.5f, 62.5f, "00:01:33.750", "00:06:15.000", 375},
        {7, 30.0f, 100.0f, "00:00:02.099", "00:00:04.900", 4},
        {10, 0.0f, 99.0f, "00:00:00.000", "00:00:09.899", 9},
        {45, 99.5f, 100.0f, "00:00:44.775", "00:00:00.225", 0},
    };
    for (const Cut &c : cuts) {
        const QString start = timecodeFromSeconds(timeAtPercent(c.duration, c.start)).text();
        // The length comes from the difference of the percentages, not from subtracting two
        // finished texts. For 7 seconds cut from 30% to 100% this gives 4.900, whereas 7.000 −
        // 2.099 would give 4.901.
        const QString length = timecodeFromSeconds(timeAtPercent(c.duration, c.end - c.start)).text();
        EXPECT_EQ(start.toStdString(), c.startText) << c.duration;
        EXPECT_EQ(length.toStdString(), c.lengthText) << c.duration;
        // A timecode text has no leading character, so it needs the parser for that layout.
        EXPECT_EQ(Return_Seconds_From_VOB_Duration_Str(length), c.segment) << c.duration;
    }
}

TEST(TimeText, ClockTextOfATimeLeft)
{
    struct Case {
        double seconds;
        const char *text;
    };
    // Rounding happens before the split into units, so a carry reaches the next one: 59.6 becomes
    // 60 and shows as 1:00, and 3599.5 becomes 1:00:00. Hours appear only when needed and do not
    // wrap at 24, as 108000 seconds show as 30:00:00. Negative and non-finite values show as 0:00.
    const Case cases[] = {
        {0.0, "0:00"},
        {7.4, "0:07"},
        {7.5, "0:08"},
        {59.6, "1:00"},
        {750.0, "12:30"},
        {3599.4, "59:59"},
        {3599.5, "1:00:00"},
        {3723.0, "1:02:03"},
        {36000.0 * 3, "30:00:00"},
        {-5.0, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(clockText(c.seconds).toStdString(), c.text) << c.seconds;
}
