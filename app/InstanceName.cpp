/*
 * Names the socket and frames the single message with which a later start reaches the running
 * window. A message is a fixed first line, the path in UTF-8 and a closing zero byte; the reader
 * accepts exactly that shape.
 */
#include "app/InstanceName.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QByteArray kOpen = QByteArrayLiteral("mirlonda-open\n");
}

std::optional<QString> instanceSocketPath(const QString &runtimeFolder, unsigned userId, const QString &display)
{
    if (runtimeFolder.isEmpty() || !QDir::isAbsolutePath(runtimeFolder) || !QFileInfo(runtimeFolder).isDir())
        return std::nullopt;
    return QDir(runtimeFolder).filePath(QStringLiteral("mirlonda-%1-%2.socket").arg(userId).arg(display));
}

QString displayName(const QString &wayland, const QString &x11, const QString &platform)
{
    const QString raw = !wayland.isEmpty() ? wayland : !x11.isEmpty() ? x11 : platform;
    QString name;
    // Other characters are dropped, slashes among them, so the result fits in a file name: ":0"
    // becomes "0".
    for (const QChar c : raw)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += c;
        else if (c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_'))
            name += c;
    return name.isEmpty() ? QStringLiteral("none") : name;
}

QByteArray instanceMessage(const QString &path) { return kOpen + path.toUtf8() + '\0'; }

std::optional<QString> pathFromInstanceMessage(const QByteArray &bytes)
{
    if (!bytes.startsWith(kOpen) || !bytes.endsWith('\0'))
        return std::nullopt;
    // The opening is 14 bytes, so for "/a" the message has 17 and mid(14, 2) yields the path.
    const QByteArray path = bytes.mid(kOpen.size(), bytes.size() - kOpen.size() - 1);
    if (path.contains('\0'))
        return std::nullopt;
    return QString::fromUtf8(path);
}
