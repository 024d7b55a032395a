#pragma once

#include <QString>

#include <cstdint>

class NodeImageInformation;

// What the media tool's description of an input ("-i FILE") tells.
struct MediaDescription {
    bool readable = false;       // a video the tool can read, with a video stream
    QString error;               // why not, in words for the user
    QString sDuration;           // the eleven characters after "Duration:"
    std::int64_t wholeSeconds = 0;
    double exactSeconds = 0.0;   // with its fraction
    float declaredFps = 0.0f;    // the rate on the video stream line, 0 when none
    bool hasAudio = false;       // a stream line with ": Audio:"
    int width = 0, height = 0;
};
MediaDescription parseMediaDescription(const QString &toolText);

// The frame count of the last "frame=" report of a counting run, 0 if none.
std::int64_t lastFrameCount(const QString &toolText);

// The frame rate to use: the declared rate when there is one, else
// frames ÷ exact duration; never zero, infinite or not a number.
float chooseFrameRate(const MediaDescription &description, std::int64_t countedFrames);

// Probes a video file with the tool at `ffmpegPath`: its description, and a
// counting run when the file declares no frame rate.
struct MediaProbe {
    MediaDescription description;
    float fps = 0.0f;
    QString toolText;            // the whole description, for the log
};
MediaProbe probeMedia(const QString &ffmpegPath, const QString &videoPath);

// Fills sDuration, i_Duration_In_Seconds and f_FPS of `record` from a probe.
void storeProbe(NodeImageInformation &record, const MediaProbe &probe);
