#pragma once

#include <QString>

// The text of Help > About: the version, the licences of what it is made of,
// and the media tool it found (its path and the first line of its
// "-version", or that none was found).
QString aboutText(const QString &version, const QString &qtVersion, const QString &ffmpegPath,
                  const QString &ffmpegVersionOutput);

// "ffmpeg version 5.1.6-0+deb12u1" from the tool's "-version" output ("" when
// it says nothing of the kind).
QString ffmpegVersionLine(const QString &versionOutput);
