#pragma once

#include "base/Problem.h"
#include "media/MediaInfo.h"
#include "media/ToolLocator.h"
#include "media/ToolRun.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <optional>

class NodeImageInformation;

// What a video file holds, for the window and every tool: read from
// ffprobe's structured report (media/MediaInfo.h), never from the free text
// of ffmpeg's banner, in which a title tag can say anything.
struct MediaDescription {
    bool readable = false;       // a video the tools can read, with a picture stream
    std::optional<Problem> problem; // why not
    QString error;                  // the problem in words, for the conversion job, which still reports in words
    QString sDuration;           // the container's duration as " HH:MM:SS.t" (eleven characters below 100 hours)
    std::int64_t wholeSeconds = 0;
    double exactSeconds = 0.0;   // the container's duration with its fraction
    float declaredFps = 0.0f;    // the picture stream's average rate, 0 when it declares none
    bool hasAudio = false;       // a sound stream
    int width = 0, height = 0;   // the picture stream's size as coded
    int sarNum = 1, sarDen = 1;  // the shape of its pixels
    int rotationDegrees = 0;     // the turn it asks to be shown with (multiple of 90)
    int videoStream = -1;        // the picture stream (chooseVideoStream): "-map 0:N" in every tool
    double videoSeconds = 0.0;   // that stream's own length (the container's when it has none): what completeness counts against
    std::int64_t videoFrames = 0; // the frames that stream declares, 0 when unknown
    MediaInfo info;              // everything the report said: streams, colour tags, tracks, chapters
};
// The description of a report. A file ffprobe could not open, or one
// without a picture stream, gives readable = false, a problem, and no
// duration, rate or size.
MediaDescription describeMedia(const MediaInfo &info);
// The description of a finished ffprobe run: a tool that crashed, was
// killed or could not start is named as such, never taken for a bad file.
MediaDescription describedRun(const ToolRunResult &run);

// The description of an input the tool could not even be started for:
// ProblemCode::ToolNotStarted with the runner's reason.
MediaDescription unstartedDescription(const QString &startError);

// Runs ffprobe (beside `ffmpegPath`) on `videoPath`: the description, or
// ProblemCode::FfprobeMissing. With `stop`, a stop ends the run at once.
MediaDescription describeFile(const QString &ffmpegPath, const QString &videoPath,
                              const std::atomic<bool> *stop = nullptr);

// The frame count of the last "frame=" report of a run, read with bounds:
// nothing when there is none or it is no count (more than 15 digits).
std::optional<std::int64_t> lastFrameCount(const QString &toolText);

// The rate used when a file neither declares one nor can be counted.
constexpr float kFallbackFrameRate = 25.0f;

// The frame rate to use: the declared rate when there is one, else
// frames ÷ exact duration; never zero, infinite or not a number.
float chooseFrameRate(const MediaDescription &description, std::int64_t countedFrames);

// ffprobe's arguments that count the packets of one stream (its frames).
QStringList frameCountingArguments(const QString &videoPath, int stream);

// The frame rate of a described file: the declared one, else its frames
// over its length, counted by ffprobe when the file does not say.
float frameRateOf(const QString &ffmpegPath, const QString &videoPath, const MediaDescription &description,
                  const std::atomic<bool> *stop = nullptr);

// Probes a video file with the ffprobe beside the ffmpeg at `ffmpegPath`:
// its description, and a count of its frames when it declares no rate.
struct MediaProbe {
    MediaDescription description;
    float fps = 0.0f;
    QString toolText;            // ffprobe's whole report, for the log
};
MediaProbe probeMedia(const QString &ffmpegPath, const QString &videoPath, const std::atomic<bool> *stop = nullptr);
// The same without the frame rate (fps stays kFallbackFrameRate): one run of
// ffprobe, its report kept for the log.
MediaProbe describeWithReport(const QString &ffmpegPath, const QString &videoPath,
                              const std::atomic<bool> *stop = nullptr);

// Fills sDuration and i_Duration_In_Seconds of `record` from a description.
void storeDuration(NodeImageInformation &record, const MediaDescription &description);
// Fills sDuration, i_Duration_In_Seconds and f_FPS of `record` from a probe.
void storeProbe(NodeImageInformation &record, const MediaProbe &probe);
