#include "media/ProgressScanner.h"

#include "media/TimeText.h"

#include <QStringDecoder>

std::optional<std::int64_t> lastReportedSeconds(const QByteArray &oneRead)
{
    // Each read is decoded on its own; a read that is not valid UTF-8 gives
    // no progress.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(oneRead);
    if (decoder.hasError())
        return std::nullopt;

    // A report counts only when "time=" and the eight characters of HH:MM:SS
    // after it are all in this read; one cut off at the end of the read gives
    // way to the complete one before it.
    constexpr qsizetype reportLength = 13;
    qsizetype p = text.indexOf(QLatin1String("time="));
    qsizetype lastComplete = -1;
    while (p >= 0 && p + reportLength <= text.size()) {
        lastComplete = p;
        p = text.indexOf(QLatin1String("time="), p + reportLength, Qt::CaseInsensitive);
    }
    if (lastComplete < 0)
        return std::nullopt;
    return Return_Seconds_From_VOB_Duration_Str(text.mid(lastComplete + 5, 8));
}

std::optional<float> progressPercent(std::int64_t seconds, double denominator)
{
    const float d = static_cast<float>(denominator);
    if (d == 0.0f)
        return std::nullopt;
    return static_cast<float>(seconds) * 100.0f / d;
}

int progressBarValue(float percent, int minimum, int maximum)
{
    if (!(percent > static_cast<float>(minimum)))
        return minimum;
    if (percent >= static_cast<float>(maximum))
        return maximum;
    return static_cast<int>(percent);
}

double progressDenominator(std::uint64_t state, std::int64_t durationSeconds, std::uint64_t segmentSeconds)
{
    return state == RunCut ? static_cast<double>(segmentSeconds) : static_cast<double>(durationSeconds);
}

bool closesProgressWindowAfterRun(std::uint64_t state, float cutStartPercent, float cutEndPercent)
{
    const bool untrimmed = cutStartPercent == 0.0f && cutEndPercent == 100.0f;
    return state == RunCut || (state == RunEncodeMp4 && untrimmed);
}
