/*
 * Finds ffmpeg by trying the shipped folders in order and then the PATH, and derives ffprobe from
 * wherever that ffmpeg lies, so the two are chosen as a pair.
 */
#include "media/ToolLocator.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QStringList bundledToolFolders(const QString &applicationDir)
{
    // For /opt/app/bin this gives /opt/app/bin/resources, then /opt/app/share/mirlonda; locateTool
    // takes the first match, so the order is the priority.
    return {QDir(applicationDir).filePath(QStringLiteral("resources")),
            QDir::cleanPath(applicationDir + QStringLiteral("/../share/mirlonda"))};
}

static QString locateTool(const QString &applicationDir, const QString &name)
{
    for (const QString &folder : bundledToolFolders(applicationDir)) {
        const QFileInfo candidate(QDir(folder).filePath(name));
        // A folder can carry the executable bit too, hence both tests.
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

QString locateFfmpeg(const QString &applicationDir) { return locateTool(applicationDir, QStringLiteral("ffmpeg")); }
QString locateFfprobe(const QString &applicationDir) { return ffprobeBeside(locateFfmpeg(applicationDir)); }

QString ffprobeBeside(const QString &ffmpegPath)
{
    if (ffmpegPath.isEmpty())
        return {};
    const QFileInfo ffmpeg(ffmpegPath);
    QStringList folders{ffmpeg.absolutePath()};
    // Empty when ffmpegPath does not exist. The link's own folder stays first in the list.
    if (const QString target = ffmpeg.canonicalFilePath(); !target.isEmpty())
        folders << QFileInfo(target).absolutePath();
    for (const QString &folder : std::as_const(folders)) {
        const QFileInfo probe(QDir(folder).filePath(QStringLiteral("ffprobe")));
        if (probe.isFile() && probe.isExecutable())
            return probe.absoluteFilePath();
    }
    return {};
}

