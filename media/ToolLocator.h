#pragma once

#include <QString>
#include <QStringList>

// Where the application looks for a media tool shipped with it: its resource
// folders, next to the executable and in the installed share folder.
QStringList bundledToolFolders(const QString &applicationDir);

// The media tool to run: a `ffmpeg` shipped with the application first,
// else the one found on the PATH; empty when there is none.
QString locateFfmpeg(const QString &applicationDir);

// The same for ffprobe (used by tests and tools to check results).
QString locateFfprobe(const QString &applicationDir);

// The ffprobe that comes with the ffmpeg at `ffmpegPath` (in its folder),
// else the one on the PATH; empty when there is none.
QString ffprobeBeside(const QString &ffmpegPath);
