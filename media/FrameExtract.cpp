#include "media/FrameExtract.h"

// Placeholder until frame extraction lands.
QStringList frameExtractionArguments(const QString &, const QString &, const QString &) { return {}; }
QString frameFilePath(const QString &, const QString &) { return {}; }
QImage extractFrame(const QString &, const QString &, const QString &, const QString &) { return {}; }
