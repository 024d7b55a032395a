#pragma once

#include "media/ScrubDecoder.h"
#include "preview/LatestRequest.h"
#include "settings/NodeImageInformation.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>

class AppDelegate;

// Live pictures while the position slider is dragged: the keyframe nearest
// to the dragged position, from a persistent keyframe decoder, goes through
// the current look on a worker thread and is shown in the preview. The main
// thread only looks a picture up and hands it over, so dragging never waits
// on the media tool. One look is computed at a time; positions dragged over
// meanwhile are skipped for the newest one. Releasing the slider ends the
// scrub and the exact frame is extracted as for any position change.
class PreviewScrubber : public QObject {
    Q_OBJECT
public:
    explicit PreviewScrubber(AppDelegate *app, QObject *parent = nullptr);
    ~PreviewScrubber() override;

    // Makes sure the decoder works on the current video (called for every
    // frame change; starts a new decoder only for a new file).
    void prepare();
    // The slider was dragged to `percent`.
    void scrubTo(double percent);
    // The slider was let go.
    void end();

    const ScrubDecoder &decoder() const { return m_decoder; }
    // Looks shown since the video was opened; read by tests and benchmarks.
    int shownCount() const { return m_shown; }

signals:
    // A scrub look was handed to the preview for `percent`.
    void pictureShown(double percent);

private:
    struct Request {
        QImage picture;
        NodeImageInformation record;
        double percent;
    };
    void run(Request request);
    void finished();

    AppDelegate *m_app;
    ScrubDecoder m_decoder;
    QFutureWatcher<QImage> m_watcher;
    LatestRequest<Request> m_requests;
    double m_runningPercent = 0.0;
    int m_shown = 0;
};
