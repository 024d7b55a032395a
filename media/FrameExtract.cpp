#include "media/FrameExtract.h"

#include "media/MediaInfo.h"
#include "media/SourceFile.h"
#include "media/ToolRun.h"

#include <QFile>
#include <QFileInfo>

namespace {

// "-update 1" makes the picture writer take the file name literally: a video
// called "50%d.mp4" must not turn its frame file into a numbered sequence.
QStringList singlePictureOutput(const QString &frameFile)
{
    return {QStringLiteral("-vframes"), QStringLiteral("1"), QStringLiteral("-update"), QStringLiteral("1"),
            toolPathArgument(frameFile)};
}

// The source's colours made RGB as a conversion reads them (see
// ColourPlan), when the caller knows them.
QStringList colourArguments(const QString &colourFilter)
{
    if (colourFilter.isEmpty())
        return {};
    return {QStringLiteral("-vf"), colourFilter + QStringLiteral(",format=bgr24")};
}

QImage loadFrame(const QString &frameFile)
{
    QImage image;
    if (QFileInfo(frameFile).size() > 0)
        image.load(frameFile, "BMP");
    return image;
}

} // namespace

QStringList frameExtractionArguments(const QString &videoPath, const QString &positionText, const QString &frameFile,
                                     int videoStream, const QString &colourFilter)
{
    return QStringList{QStringLiteral("-ss"), positionText, QStringLiteral("-i"), toolPathArgument(videoPath)}
         + videoStreamMap(videoStream) + colourArguments(colourFilter) + singlePictureOutput(frameFile);
}

QStringList frameExtractionArgumentsSeekAfterInput(const QString &videoPath, const QString &positionText,
                                                   const QString &frameFile)
{
    return QStringList{QStringLiteral("-i"), toolPathArgument(videoPath), QStringLiteral("-ss"), positionText}
         + singlePictureOutput(frameFile);
}

QStringList lastFrameExtractionArguments(const QString &videoPath, const QString &frameFile, int videoStream,
                                         const QString &colourFilter)
{
    return QStringList{QStringLiteral("-sseof"), QStringLiteral("-1"), QStringLiteral("-i"), toolPathArgument(videoPath)}
         + videoStreamMap(videoStream) + colourArguments(colourFilter)
         + QStringList{QStringLiteral("-update"), QStringLiteral("1"), toolPathArgument(frameFile)};
}

QString frameFilePath(const QString &thumbnailsFolder, const QString &videoPath)
{
    return thumbnailsFolder + QLatin1Char('/')
           + fittedFileName(QFileInfo(videoPath).fileName(), QStringLiteral(".bmp"));
}

QImage extractFrame(const QString &ffmpegPath, const QString &videoPath, const QString &positionText,
                    const QString &frameFile, int videoStream, const QString &colourFilter)
{
    QFile::remove(frameFile);
    const ToolRunResult run =
        runToolAndReadOutput(ffmpegPath, frameExtractionArguments(videoPath, positionText, frameFile, videoStream, colourFilter));
    QImage image = loadFrame(frameFile);
    // At or past the last frame the tool ends without error but writes no
    // picture; show the last frame then rather than nothing. A failed run
    // (an unreadable file) is not papered over with another picture.
    if (image.isNull() && run.ok()) {
        QFile::remove(frameFile);
        runToolAndReadOutput(ffmpegPath, lastFrameExtractionArguments(videoPath, frameFile, videoStream, colourFilter));
        image = loadFrame(frameFile);
    }
    return image;
}

QImage extractPreviewFrame(const QString &ffmpegPath, const QString &thumbnailsFolder, const QString &videoPath,
                           const QString &positionText, int videoStream, const QString &colourFilter)
{
    if (videoPath.isEmpty() || !QFileInfo(videoPath).isFile())
        return {};
    return extractFrame(ffmpegPath, videoPath, positionText, frameFilePath(thumbnailsFolder, videoPath), videoStream,
                        colourFilter);
}
