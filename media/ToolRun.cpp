#include "media/ToolRun.h"

// Placeholder until the tool runner lands.
QString ToolRunResult::lastLines(int) const { return startError; }
ToolRunResult runToolAndReadOutput(const QString &, const QStringList &) { return {}; }
ToolRunResult runToolAndWait(const QString &, const QStringList &, const std::function<void(const QByteArray &)> &,
                             const std::function<void(const QByteArray &)> &)
{
    return {};
}
