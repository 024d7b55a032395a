#pragma once
// Helpers shared by the render tests.
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace rendertest {

// The value of `key` in ffprobe's "key=value" lines, as a number; -1 if absent.
inline double entry(const QString &lines, const QString &key)
{
    const QRegularExpression re(QStringLiteral("^%1=([0-9.]+)$").arg(key), QRegularExpression::MultilineOption);
    const auto m = re.match(lines);
    return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

// The processes whose parent is `parent`.
inline QStringList childrenOf(qint64 parent)
{
    QStringList children;
    const QString wanted = QString::number(parent);
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        if (text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' ')).value(1) == wanted)
            children << pid;
    }
    return children;
}

} // namespace rendertest
