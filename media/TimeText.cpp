#include "media/TimeText.h"

#include <algorithm>
#include <cmath>

namespace {

// Reads a piece as a decimal integer the way strtol does: leading blanks
// skipped, an optional sign, then digits up to the first other character; a
// piece without digits reads as 0.
std::int64_t readDecimal(QStringView piece)
{
    qsizetype i = 0;
    while (i < piece.size() && (piece[i] == u' ' || piece[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-')) {
        negative = piece[i] == u'-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < piece.size() && piece[i] >= u'0' && piece[i] <= u'9'; ++i)
        value = value * 10 + (piece[i].unicode() - u'0');
    return negative ? -value : value;
}

// hours × 3600 + minutes × 60 + seconds of the two-character pieces that
// start at `first`, `first` + 3 and `first` + 6.
std::int64_t secondsFromPieces(const QString &text, qsizetype first)
{
    const QStringView view(text);
    auto piece = [&](qsizetype at) { return at < view.size() ? view.mid(at, 2) : QStringView(); };
    return readDecimal(piece(first)) * 3600 + readDecimal(piece(first + 3)) * 60 + readDecimal(piece(first + 6));
}

} // namespace

std::int64_t Return_Seconds_From_Duration_Str(const QString &text) { return secondsFromPieces(text, 1); }

std::int64_t Return_Seconds_From_VOB_Duration_Str(const QString &text) { return secondsFromPieces(text, 0); }

QString Timecode::text() const
{
    return QString::asprintf("%02u:%02u:%02u.%03u", hours, minutes, seconds, milliseconds);
}

double secondsOf(const Timecode &time)
{
    return time.hours * 3600.0 + time.minutes * 60.0 + time.seconds + time.milliseconds / 1000.0;
}

QString Timecode::wholeSeconds() const { return QString::asprintf("%02u:%02u:%02u", hours, minutes, seconds); }

Timecode timecodeFromSeconds(float t)
{
    // Every step stays in single precision and truncates toward zero, so a
    // time such as 2.1 (held as 2.0999999) gives 099 milliseconds. A time that
    // is negative or not finite would make the conversions undefined: it
    // counts as 0.
    if (!std::isfinite(t) || t < 0.0f)
        t = 0.0f;
    const std::int32_t ms = static_cast<std::int32_t>((t - std::floor(t)) * 1000.0f);
    const std::int32_t hours = static_cast<std::int32_t>(t / 3600.0f);
    const std::int32_t minutes = static_cast<std::int32_t>(t / 60.0f - static_cast<float>(hours * 60));
    const std::int32_t seconds
        = static_cast<std::int32_t>((t - static_cast<float>(minutes * 60)) - static_cast<float>(hours * 3600));
    Timecode tc;
    tc.hours = static_cast<std::uint32_t>(hours);
    tc.minutes = static_cast<std::uint32_t>(minutes);
    tc.seconds = static_cast<std::uint32_t>(seconds);
    tc.milliseconds = static_cast<std::uint32_t>(ms);
    return tc;
}

float timeAtPercent(std::int64_t durationSeconds, float percent)
{
    return static_cast<float>(durationSeconds) * percent / 100.0f;
}

QString clockText(double seconds)
{
    const double rounded = std::isfinite(seconds) ? std::max(0.0, seconds) + 0.5 : 0.0;
    const std::int64_t s = rounded < 9.0e15 ? std::int64_t(rounded) : std::int64_t(9.0e15);
    const QLatin1Char zero('0');
    return s >= 3600 ? QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, zero).arg(s % 60, 2, 10, zero)
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, zero);
}
