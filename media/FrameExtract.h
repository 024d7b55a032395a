#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// The argument list that extracts the frame at `positionText` ("HH:MM:SS")
// of `videoPath` into `frameFile` (BMP), seeking before the input. The frame
// file's name is used as it stands, never as a numbering pattern.
// `videoStream` >= 0 is the picture stream to read (chooseVideoStream), as
// in every tool; -1 leaves the choice to the tool. With a `colourFilter`
// (ColourPlan::decodeFilter) the picture's colours are read as a conversion
// reads them.
QStringList frameExtractionArguments(const QString &videoPath, const QString &positionText, const QString &frameFile,
                                     int videoStream = -1, const QString &colourFilter = QString());

// The same frame with the position after the input: the tool decodes from the
// start and drops every frame before the position. Slow for late positions;
// kept as the reference the fast form is measured and checked against.
QStringList frameExtractionArgumentsSeekAfterInput(const QString &videoPath, const QString &positionText,
                                                   const QString &frameFile);

// The argument list that writes the last frame of `videoPath` into
// `frameFile`: the last second is decoded, each frame replacing the one
// before in the file.
QStringList lastFrameExtractionArguments(const QString &videoPath, const QString &frameFile, int videoStream = -1,
                                         const QString &colourFilter = QString());

// The frame file of a video in the thumbnails folder: folder/name.ext.bmp.
QString frameFilePath(const QString &thumbnailsFolder, const QString &videoPath);

// Extracts the frame at `positionText` into `frameFile` and loads it. A
// position at or past the last frame gives the last frame. Returns a null
// image when nothing could be extracted.
QImage extractFrame(const QString &ffmpegPath, const QString &videoPath, const QString &positionText,
                    const QString &frameFile, int videoStream = -1, const QString &colourFilter = QString());

// The preview's frame of `videoPath` at `positionText`, through its frame
// file in the thumbnails folder (picture stream and colours as in
// extractFrame); null when the file is gone or nothing could be extracted.
// Safe on any thread, one call per thumbnails folder at a time.
QImage extractPreviewFrame(const QString &ffmpegPath, const QString &thumbnailsFolder, const QString &videoPath,
                           const QString &positionText, int videoStream = -1, const QString &colourFilter = QString());
