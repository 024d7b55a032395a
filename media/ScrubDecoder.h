#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PipedTool;

// Pictures for scrubbing: one media tool run per video decodes only its
// keyframes, scaled down, and streams them as raw pixels into memory. The
// stream is resampled to a fixed number of slots per second of the video
// (each slot holds the keyframe nearest to its time), so finding the picture
// for a position is an index, with no tool run per position. Slots that
// repeat the previous keyframe share its pixels, so memory grows with the
// number of distinct keyframes, and the slot count is capped for long videos.
// Slots fill in the order of the video while the tool runs; a position past
// the filled part has no picture yet (showing an earlier one would mislead),
// and once the tool has ended a position past the end gets the last slot.
class ScrubDecoder {
public:
    // Pixel budget of one slot picture and the most slots of one video.
    static constexpr int kMaxSlots = 300;
    static constexpr double kMaxSlotsPerSecond = 5.0;

    ScrubDecoder();
    ScrubDecoder(const ScrubDecoder &) = delete;
    ScrubDecoder &operator=(const ScrubDecoder &) = delete;
    // Ends the tool run, if any.
    ~ScrubDecoder();

    // Starts decoding `videoPath` (`durationSeconds` long, frames of
    // `frameSize`) with the tool at `ffmpegPath`, into pictures that fit in
    // `box`. Ends a previous run first. False when the tool could not start
    // or there is nothing to decode. `videoStream` >= 0 is the picture
    // stream to read (chooseVideoStream), as in every tool.
    bool start(const QString &ffmpegPath, const QString &videoPath, double durationSeconds, QSize frameSize,
               QSize box = QSize(480, 270), int videoStream = -1);
    // Ends the run and forgets every picture.
    void stop();

    QString videoPath() const { return m_path; }
    QSize pictureSize() const { return m_pictureSize; }
    double slotsPerSecond() const { return m_rate; }
    // Slots filled so far, and whether the tool has ended.
    int filledSlots() const;
    bool finished() const { return m_finished.load(); }
    // Distinct pictures held (the memory used is this × picture bytes).
    int distinctPictures() const;

    // The keyframe picture of the slot nearest to `seconds`; null while that
    // slot has not arrived.
    QImage pictureAt(double seconds) const;

    // Exposed for tests and benchmarks: the slot rate for a duration, and
    // the scaled picture size for a frame size and a box (even sides).
    static double slotRateFor(double durationSeconds);
    static QSize pictureSizeFor(QSize frameSize, QSize box);

private:
    void readSlots(int fd);

    QString m_path;
    QSize m_pictureSize;
    double m_rate = 0.0;
    std::unique_ptr<PipedTool> m_tool;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<QImage> m_slots;
    int m_distinct = 0;
    std::atomic<bool> m_finished{false};
};
