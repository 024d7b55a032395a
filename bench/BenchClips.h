#pragma once

#include "media/ToolLocator.h"
#include "media/ToolRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

// Clips the benchmarks generate once into /tmp/mirlonda-bench and reuse.

inline QString benchFfmpeg() { return locateFfmpeg(QCoreApplication::applicationDirPath()); }

inline QString benchFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/mirlonda-bench");
    QDir().mkpath(folder);
    return folder;
}

// A testsrc2 clip of `seconds` at 1920 x 1080 and 30 frames a second,
// encoded with x264 "ultrafast" and `extraArguments`, as `fileName` in the
// bench folder; made on first use and kept. Ends the program when the tool fails.
inline QString benchClip1080p(const QString &fileName, int seconds, const QStringList &extraArguments = {})
{
    const QString file = benchFolder() + QLatin1Char('/') + fileName;
    if (QFileInfo(file).size() > 0)
        return file;
    const QString partial = file + QStringLiteral(".part.mp4");
    QFile::remove(partial);
    const ToolRunResult made = runToolAndReadOutput(
        benchFfmpeg(),
        QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                    QStringLiteral("-i"), QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds),
                    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                    QStringLiteral("ultrafast")}
            + extraArguments + QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), partial});
    if (!made.ok() || !QFile::rename(partial, file)) {
        std::fprintf(stderr, "could not generate the clip: %s\n", qPrintable(made.lastLines()));
        std::exit(1);
    }
    return file;
}
