#include "media/ProgressScanner.h"

// Placeholder until the progress scanner lands.
std::optional<std::int64_t> lastReportedSeconds(const QByteArray &) { return std::nullopt; }
std::optional<float> progressPercent(std::int64_t, double) { return std::nullopt; }
