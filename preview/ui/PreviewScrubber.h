#pragma once

#include "base/LatestWork.h"
#include "media/ScrubDecoder.h"

#include <QImage>
#include <QObject>

#include <cstdint>

class AppDelegate;

// Pictures while the position slider is dragged, and at once after it is
// let go: the decoded picture nearest to the position is shown at once (a
// keyframe, or a frame of the decoder's cache), then the exact frame as
// soon as the persistent decoder reaches it. Each picture goes through the
// current look on a worker thread, with the settings scaled to the smaller
// picture; one look is made at a time, and positions dragged over meanwhile
// are skipped for the newest one. The main thread only looks up and hands
// over pictures. Answers for an earlier position than the one asked for
// last are dropped.
class PreviewScrubber : public QObject {
    Q_OBJECT
public:
    explicit PreviewScrubber(AppDelegate *app, QObject *parent = nullptr);
    ~PreviewScrubber() override;

    // Makes sure the decoder works on the current video (starts one only
    // for a new file); `frameSize` is the video's, when the record has no
    // frame yet.
    void prepare(QSize frameSize = QSize());
    // The slider was dragged to `percent`.
    void scrubTo(double percent);
    // The position settled at `seconds` (a release, a click, a key): the
    // exact frame, as a scrub picture until the full frame's look is there.
    void settle(double seconds);
    // The slider was let go.
    void end();
    // The record's frame for the settled position is there: its look takes
    // over once it is drawn, and answers still on their way are dropped.
    void frameArrived();
    // Nothing to show for the position (no frame could be extracted): the
    // answers on their way are dropped and the scrub picture goes.
    void cancel();

    const ScrubDecoder &decoder() const { return m_decoder; }
    // Looks shown since the video was opened, and of those the exact
    // frames; read by tests and benchmarks.
    int shownCount() const { return m_shown; }
    int exactShownCount() const { return m_exactShown; }

signals:
    // A scrub look was handed to the preview for `seconds`; `exact` when it
    // is the frame at that position itself.
    void pictureShown(double seconds, bool exact);

private:
    struct Shown {
        QImage look;
        double seconds = 0.0;
        bool exact = false;
        std::uint64_t request = 0;
    };
    void ask(double seconds, bool dragging);
    void show(const ScrubDecoder::Frame &frame, std::uint64_t request);
    void delivered(const ScrubDecoder::Frame &frame, std::uint64_t request);
    void lookArrived(Shown shown);

    AppDelegate *m_app;
    ScrubDecoder m_decoder;
    LatestWork<Shown> m_looks;
    std::uint64_t m_request = 0; // the decoder request of the position asked for last
    qint64 m_lastPicture = 0;    // the picture whose look was asked for last
    bool m_exactShownForRequest = false;
    bool m_dragging = false;
    int m_shown = 0;
    int m_exactShown = 0;
};
