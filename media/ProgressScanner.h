#pragma once

#include <QByteArray>

#include <optional>

// Seconds of the last complete "time=HH:MM:SS" report in one read of the
// tool's error text, or nothing when the read holds no complete report or is
// not valid UTF-8.
std::optional<std::int64_t> lastReportedSeconds(const QByteArray &oneRead);

// Progress in percent, s × 100 ÷ d in single precision; nothing when the
// denominator is zero (the bar then stays where it is).
std::optional<float> progressPercent(std::int64_t seconds, double denominator);
