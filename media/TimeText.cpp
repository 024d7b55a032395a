#include "media/TimeText.h"

// Placeholder until the time texts land.
std::int64_t Return_Seconds_From_Duration_Str(const QString &) { return 0; }
std::int64_t Return_Seconds_From_VOB_Duration_Str(const QString &) { return 0; }
QString Timecode::text() const { return QStringLiteral("00:00:00.000"); }
QString Timecode::wholeSeconds() const { return QStringLiteral("00:00:00"); }
Timecode timecodeFromSeconds(float) { return {}; }
float timeAtPercent(std::int64_t d, float p) { return float(d) * p / 100.0f; }
