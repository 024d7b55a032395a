#pragma once

#include <QString>
#include <QStringList>

// Where the application looks for a media tool shipped with it: its resource
// folders, next to the executable and in the installed share folder.
QStringList bundledToolFolders(const QString &applicationDir);

// The media tool to run: a `ffmpeg` shipped with the application first,
// else the one found on the PATH; empty when there is none.
QString locateFfmpeg(const QString &applicationDir);

// ffprobe as it is used: the one beside `ffmpegPath` (in the same folder,
// or in the folder of the file a link named ffmpeg points to), so that both
// tools are of one build; a shipped ffmpeg comes with its ffprobe. Empty
// when there is none.
QString ffprobeBeside(const QString &ffmpegPath);
// The ffprobe beside the ffmpeg that locateFfmpeg finds.
QString locateFfprobe(const QString &applicationDir);

// The ffprobe that comes with the ffmpeg at `ffmpegPath` (in its folder),
// else the one on the PATH; empty when there is none.
QString ffprobeBeside(const QString &ffmpegPath);
