#pragma once

#include "base/Problem.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class NodeImageInformation;

// What the media tool's description of an input ("-i FILE") tells.
struct MediaDescription {
    bool readable = false;       // a video the tool can read, with a video stream
    std::optional<Problem> problem; // why not
    QString error;                  // the problem in words, for the conversion job, which still reports in words
    QString sDuration;           // the eleven characters after "Duration:"
    std::int64_t wholeSeconds = 0;
    double exactSeconds = 0.0;   // with its fraction
    float declaredFps = 0.0f;    // the rate on the video stream line, 0 when none
    bool hasAudio = false;       // a stream line with ": Audio:"
    int width = 0, height = 0;
};
// An unreadable input (the tool could not open it, or it has no video
// stream) gives readable = false, a problem, and no duration, rate or size.
MediaDescription parseMediaDescription(const QString &toolText);

// The description of an input the tool could not even be started for:
// ProblemCode::ToolNotStarted with the runner's reason.
MediaDescription unstartedDescription(const QString &startError);

// The frame count of the last "frame=" report of a counting run, 0 if none.
std::int64_t lastFrameCount(const QString &toolText);

// The rate used when a file neither declares one nor can be counted.
constexpr float kFallbackFrameRate = 25.0f;

// The frame rate to use: the declared rate when there is one, else
// frames ÷ exact duration; never zero, infinite or not a number.
float chooseFrameRate(const MediaDescription &description, std::int64_t countedFrames);

// The tool's arguments that describe a file, and those that count its frames
// by copying its streams to the null output.
QStringList describeArguments(const QString &videoPath);
QStringList frameCountingArguments(const QString &videoPath);

// The frame rate of a described file: the declared one, or counted with a
// second run of the tool when the file declares none.
float frameRateOf(const QString &ffmpegPath, const QString &videoPath, const MediaDescription &description);

// Probes a video file with the tool at `ffmpegPath`: its description, and a
// counting run when the file declares no frame rate.
struct MediaProbe {
    MediaDescription description;
    float fps = 0.0f;
    QString toolText;            // the whole description, for the log
};
MediaProbe probeMedia(const QString &ffmpegPath, const QString &videoPath);

// Fills sDuration and i_Duration_In_Seconds of `record` from a description.
void storeDuration(NodeImageInformation &record, const MediaDescription &description);
// Fills sDuration, i_Duration_In_Seconds and f_FPS of `record` from a probe.
void storeProbe(NodeImageInformation &record, const MediaProbe &probe);
