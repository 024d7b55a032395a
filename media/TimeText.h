#pragma once

#include <QString>

#include <cstdint>

// Seconds of an "HH:MM:SS" text that starts with one leading character
// (" 00:12:03.4" as the tool writes after "Duration:").
std::int64_t Return_Seconds_From_Duration_Str(const QString &text);

// Seconds of an "HH:MM:SS" text that starts with the hours ("00:02:05").
std::int64_t Return_Seconds_From_VOB_Duration_Str(const QString &text);

// A time split by the timecode rule: single precision, every conversion to
// an integer truncating toward zero (2.1 s prints as 00:00:02.099).
struct Timecode {
    std::uint32_t hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    QString text() const;        // "%02u:%02u:%02u.%03u"
    QString wholeSeconds() const; // "%02u:%02u:%02u"
};
Timecode timecodeFromSeconds(float t);
// The time a timecode names, in seconds (its milliseconds included).
double secondsOf(const Timecode &time);

// The time at `percent` of a duration of whole seconds: d × p ÷ 100 in
// single precision, the multiplication first.
float timeAtPercent(std::int64_t durationSeconds, float percent);

// A span of time as a clock shows it, rounded to whole seconds: "M:SS" below
// an hour ("0:07", "12:30"), "H:MM:SS" from an hour up ("1:02:03"). What the
// progress displays print for the time left; a negative or unknown span reads
// as 0:00.
QString clockText(double seconds);
