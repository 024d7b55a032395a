#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// The argument list that extracts the frame at `positionText` ("HH:MM:SS")
// of `videoPath` into `frameFile` (BMP), seeking before the input.
QStringList frameExtractionArguments(const QString &videoPath, const QString &positionText, const QString &frameFile);

// The frame file of a video in the thumbnails folder: folder/name.ext.bmp.
QString frameFilePath(const QString &thumbnailsFolder, const QString &videoPath);

// Extracts the frame at `positionText` into `frameFile` and loads it. A
// position at or past the last frame gives the last frame. Returns a null
// image when nothing could be extracted.
QImage extractFrame(const QString &ffmpegPath, const QString &videoPath, const QString &positionText,
                    const QString &frameFile);
