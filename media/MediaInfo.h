#pragma once

#include "media/MediaStreams.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What a media file holds, as ffprobe's structured report ("-of json
// -show_format -show_streams -show_chapters -show_error") tells it: the
// container, every stream with its own facts, and the chapters. Read with
// bounds: a number that is missing, not a number, negative where it cannot
// be, or beyond any real file's (see the limits below) reads as unknown (0),
// so nothing the file says can overflow or spoof what is computed from it.
//
// This is the one description of a file that every tool and the window go
// by: which stream is the picture (chooseVideoStream), how long each stream
// lasts, the colour tags of a picture, the sound and subtitle tracks and the
// chapters to carry into a result.

struct StreamInfo {
    enum class Kind { Video, Audio, Subtitle, Data, Attachment, Other };

    int index = -1;        // the stream's number in the file: "-map 0:INDEX"
    Kind kind = Kind::Other;
    QString codec;         // codec_name ("h264", "aac", "mov_text")
    QString language;      // tags.language, empty or "und" when not said
    QString title;         // tags.title
    bool isDefault = false;       // disposition.default
    bool attachedPicture = false; // disposition.attached_pic: a cover, not a picture track
    bool stillImage = false;      // disposition.still_image
    bool forced = false;          // disposition.forced (subtitles)
    double startSeconds = 0.0;    // start_time, 0 when unknown
    double durationSeconds = 0.0; // its own length: duration, else the DURATION tag; 0 when unknown
    std::int64_t frames = 0;      // nb_frames (packets for sound), 0 when unknown

    // Pictures.
    int width = 0, height = 0;    // as coded, before any turn
    int sarNum = 1, sarDen = 1;   // the shape of its pixels (1:1 when unknown)
    int rotationDegrees = 0;      // the display matrix's turn: -90, 0, 90 or 180
    double averageFrameRate = 0.0; // avg_frame_rate, 0 when unknown
    double baseFrameRate = 0.0;    // r_frame_rate, 0 when unknown
    QString pixelFormat;           // pix_fmt
    ColourTags colour;             // its colour tags ("unknown" read as untagged), pixel format, depth and height

    // Sound.
    int channels = 0;
    int sampleRate = 0;
    QString channelLayout;

    bool isVideo() const { return kind == Kind::Video; }
    // A video stream that is a picture to play, not a cover or a still.
    bool isRealVideo() const { return kind == Kind::Video && !attachedPicture && !stillImage; }
};

struct ChapterInfo {
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    QString title;
};

struct MediaInfo {
    bool opened = false;          // ffprobe could open the file
    QString error;                // ffprobe's reason when it could not ("No such file or directory")
    int errorCode = 0;            // its error code (negative errno or an FFmpeg code), 0 when none
    QString formatName;           // "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm"
    double durationSeconds = 0.0; // the container's duration, 0 when unknown
    double startSeconds = 0.0;
    QMap<QString, QString> tags;  // the container's tags (title, …), as written
    QList<StreamInfo> streams;    // in the file's order
    QList<ChapterInfo> chapters;

    // The stream with this index, or null.
    const StreamInfo *stream(int index) const;
    QList<const StreamInfo *> streamsOf(StreamInfo::Kind kind) const;
};

// Bounds of what a report may claim: larger values read as unknown.
inline constexpr double kMaxMediaSeconds = 1.0e7;      // about 115 days
inline constexpr std::int64_t kMaxMediaFrames = 1LL << 40;
inline constexpr int kMaxPictureEdge = 1 << 16;
inline constexpr double kMaxFrameRate = 1.0e6;

// Reads ffprobe's JSON report; a text that is no such report gives
// opened = false and an error that says so.
MediaInfo parseMediaInfo(const QByteArray &json);

// The arguments of the report parseMediaInfo reads.
QStringList mediaInfoArguments(const QString &path);

// The picture stream a player would show, the same in every tool: of the
// video streams that are not a cover (attached picture) or a still image,
// those marked as default when any is; of these the longest, the first of
// equal length. A stream of unknown length counts as long as the file.
// -1 when the file has no such stream.
int chooseVideoStream(const MediaInfo &info);

// How long a stream lasts: its own duration, else the container's.
double streamSeconds(const MediaInfo &info, const StreamInfo &stream);

// "num/den" (a frame rate or an aspect "num:den") read with bounds; nothing
// when either part is missing, zero or out of range.
std::optional<std::pair<std::int64_t, std::int64_t>> parseRatio(const QString &text, QChar separator);
// A whole number of up to `maxDigits` decimal digits after optional blanks,
// read from `text` at `from`; nothing when there is none or it has more.
std::optional<std::int64_t> parseBoundedCount(QStringView text, qsizetype from, int maxDigits = 15);

// The streams, tags and chapters of a report as the output side keeps them,
// with the colour of the picture stream chooseVideoStream picks.
MediaStreams mediaStreamsOf(const MediaInfo &info);

// The arguments that make ffmpeg read the picture stream `stream` of its
// first input ("-map 0:N"); none for -1 (the tool's own choice).
QStringList videoStreamMap(int stream);
