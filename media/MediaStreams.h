#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a file carries besides its first picture, as ffprobe describes it:
// the colour tags of the video, every stream with its language and
// disposition, the chapters and the file's own metadata. A conversion keeps
// all of it that the result's container can hold.
struct ColourTags {
    QString space;     // the matrix: "bt709", "smpte170m", "bt470bg", "bt2020nc" ... empty when untagged
    QString primaries; // "bt709", "bt2020" ...
    QString transfer;  // "bt709", "smpte2084" (PQ), "arib-std-b67" (HLG) ...
    QString range;     // "tv", "pc"
    QString pixelFormat;
    int bitsPerSample = 8;
    int height = 0;
};

struct StreamEntry {
    int index = 0;          // the stream's index in the file
    QString type = QString();  // "video", "audio", "subtitle", "data", "attachment"
    QString codec = QString(); // ffprobe's codec_name
    QString language = QString(), title = QString();
    bool isDefault = false, forced = false, attachedPicture = false;
};

struct MediaStreams {
    bool ok = false;        // ffprobe described the file
    QString error;          // why not
    ColourTags colour;      // of the first video stream that is not a cover picture
    QList<StreamEntry> streams;
    int chapters = 0;
    QString formatName;     // ffprobe's format_name ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm" ...)
    QString title, creationTime;

    QList<StreamEntry> ofType(const QString &type) const;
    // Subtitle codecs that are pictures (DVD, Blu-ray, DVB), which a text
    // subtitle track cannot take.
    static bool isImageSubtitle(const QString &codec);
};

// The ffprobe arguments that describe `path`, and the parsing of their JSON.
QStringList mediaStreamsArguments(const QString &path);
MediaStreams parseMediaStreams(const QByteArray &json);
// Runs ffprobe; a file it cannot read gives ok = false with its reason.
MediaStreams probeMediaStreams(const QString &ffprobePath, const QString &path);
