#include "media/ToolLocator.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QStringList bundledToolFolders(const QString &applicationDir)
{
    return {QDir(applicationDir).filePath(QStringLiteral("resources")),
            QDir::cleanPath(applicationDir + QStringLiteral("/../share/mirlonda"))};
}

static QString locateTool(const QString &applicationDir, const QString &name)
{
    for (const QString &folder : bundledToolFolders(applicationDir)) {
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

QString locateFfmpeg(const QString &applicationDir) { return locateTool(applicationDir, QStringLiteral("ffmpeg")); }
QString locateFfprobe(const QString &applicationDir) { return locateTool(applicationDir, QStringLiteral("ffprobe")); }

QString ffprobeBeside(const QString &ffmpegPath)
{
    const QFileInfo beside(QFileInfo(ffmpegPath).dir().filePath(QStringLiteral("ffprobe")));
    if (!ffmpegPath.isEmpty() && beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}
