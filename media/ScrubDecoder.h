#pragma once

#include "media/ColourSpace.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PipedTool;

// Pictures for scrubbing, scaled down to the preview's size right after
// decoding, from two tool runs per video that stream raw pixels into memory:
//
// - an overview: the keyframes' times are listed (from the packets, nothing
//   decoded), then only the keyframes are decoded, in order, so any
//   position has a picture near it at once, at most kMaxKeyPictures of them;
// - an exact decoder that stays open: asked for a position, it decodes
//   forward from the keyframe at or before it (or, when it is already
//   there, from where it is) until it reaches that frame, hands it over,
//   decodes a few frames ahead and waits, blocked on its pipe. A new
//   position abandons the frames still to come; one behind it, or in a
//   later stretch between keyframes, starts a new run. The frames it
//   decoded last are kept in a small cache around the position.
//
// Frames are numbered at the video's frame rate from its start (constant
// rate assumed): frame n starts at n ÷ fps seconds, and the frame at a time
// is the first that starts at or after it, as the tool's exact seek gives. Each
// thread reaps the children it started, also the ones that ended by
// themselves, so none stays behind as a zombie.
class ScrubDecoder {
public:
    static constexpr int kMaxKeyPictures = 300;
    // Frames decoded past the one asked for, for a drag that goes on.
    static constexpr int kFramesAhead = 4;
    // Bytes the cache of exact frames may hold.
    static constexpr qint64 kCacheBytes = 96ll * 1024 * 1024;

    struct Frame {
        QImage picture;
        std::int64_t number = -1; // frame number at the video's rate
        double seconds = 0.0;     // where it starts
        bool exact = false;       // the frame asked for itself (not just near it)
        bool isNull() const { return picture.isNull(); }
    };
    // Called on the decoder's thread with each frame asked for, and the
    // number of the request it answers.
    using Delivery = std::function<void(const Frame &frame, std::uint64_t request)>;

    ScrubDecoder();
    ScrubDecoder(const ScrubDecoder &) = delete;
    ScrubDecoder &operator=(const ScrubDecoder &) = delete;
    // Ends both runs.
    ~ScrubDecoder();

    // Starts on `videoPath` (`durationSeconds` long at `fps`, frames of
    // `frameSize`) with the tool at `ffmpegPath`, into pictures that fit in
    // `box`. Ends a previous video first. False when there is nothing to
    // decode. `onFrame` gets the answers to requestFrame(). `videoStream`
    // >= 0 is the picture stream to read (chooseVideoStream), as in every
    // tool. With `colour`, the colours are read as a conversion reads them.
    bool start(const QString &ffmpegPath, const QString &videoPath, double durationSeconds, double fps, QSize frameSize,
               QSize box = QSize(480, 270), Delivery onFrame = {}, int videoStream = -1, const ColourPlan &colour = {});
    // Ends the runs (killed and reaped) and forgets every picture.
    void stop();

    QString videoPath() const { return m_path; }
    QSize pictureSize() const { return m_pictureSize; }
    QSize frameSize() const { return m_frameSize; }
    double fps() const { return m_fps; }
    // The overview: whether its runs have ended, and the pictures it holds.
    bool finished() const;
    int keyPictures() const;
    std::vector<double> keyframes() const;

    // The picture held nearest to `seconds` (a keyframe or a cached exact
    // frame); null while there is none.
    Frame pictureAt(double seconds) const;
    // The exact frame at `seconds` when the cache holds it.
    Frame cachedFrame(double seconds) const;

    // Asks for the exact frame at `seconds`; a newer request replaces it.
    // `dragging`: a run started for it may skip the loop filter of large
    // videos (faster, a little blockier; the settled picture is extracted
    // separately). `onlyNear`: answered only from the cache or by the run
    // going on to it, never by a new run (which would decode beside another
    // decoder of the same frame). Returns the request's number.
    std::uint64_t requestFrame(double seconds, bool dragging, bool onlyNear = false);

    // For tests and benchmarks: tool runs started by the exact decoder, and
    // the children of both runs not yet reaped.
    int seekRuns() const;
    std::vector<std::int64_t> livePids() const;

    // The frame number at `seconds`, and the scaled picture size for a
    // frame size and a box (even sides).
    std::int64_t frameNumberAt(double seconds) const;
    static QSize pictureSizeFor(QSize frameSize, QSize box);

private:
    struct Run;
    void overview();
    void seeker();
    bool startRun(Run &run, std::int64_t from, bool dragging);
    bool launch(PipedTool &tool, const QStringList &arguments);
    QStringList scaledRawOutput() const;
    void endRun(Run &run);
    bool readPicture(int fd, QImage &picture);
    void keep(std::int64_t number, const QImage &picture, std::int64_t around);
    bool stopping() const;

    QString m_ffmpeg, m_path;
    int m_stream = -1;
    ColourPlan m_colour;
    QSize m_frameSize, m_pictureSize;
    double m_duration = 0.0, m_fps = 25.0;
    Delivery m_onFrame;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = true;
    bool m_indexed = false;
    bool m_overviewDone = true;
    std::vector<double> m_keyframes;
    std::map<double, QImage> m_keyPictures; // by time
    std::map<std::int64_t, QImage> m_cache; // exact frames by number
    std::int64_t m_lastFrame = -1;          // the last frame, once a run reached the end
    double m_target = 0.0;
    bool m_targetDragging = false;
    bool m_targetOnlyNear = false;
    std::uint64_t m_request = 0;
    int m_seekRuns = 0;
    std::vector<PipedTool *> m_tools; // the children running now, to kill on stop

    std::thread m_overview, m_seeker;
};
