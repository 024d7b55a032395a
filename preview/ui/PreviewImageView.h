#pragma once

#include "base/LatestWork.h"
#include "settings/NodeImageInformation.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

class ControllerState;

// Shows the current frame through the current record's look, best-fit and
// centred on black. The look is made on a worker thread whenever the frame
// or the settings differ from the look shown, and drawn when it arrives;
// meanwhile the view goes on drawing what it has (the look before, or the
// scrub picture), so drawing never waits for an effect.
//
// While the position slider is dragged, and after a release until the look
// of the new frame is there, it shows the scrub picture it was handed last.
class PreviewImageView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewImageView(const ControllerState &state, QWidget *parent = nullptr);

    // Where the frame is drawn in the view; empty while there is none.
    QRectF targetRect() const;

    // Shows `look` (a scrub picture through the current look), over
    // whatever else, until releaseScrub() and then the look of the current
    // frame, or endScrub().
    void showScrubPicture(const QImage &look);
    void releaseScrub();
    void endScrub();
    bool scrubbing() const { return !m_scrubLook.isNull(); }
    // While dragging, the scrub picture stays even over a finished look.
    void setDragging(bool dragging);

    // The look of the current frame and settings is still being made.
    bool lookPending() const;
    // The look drawn now, for tests.
    const QImage &look() const { return m_look; }

signals:
    // The look of the current frame and settings arrived and is drawn.
    void lookShown();
    // Its look at the view's size arrived first (frames much larger than the view).
    void quickLookShown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look {
        QImage picture;
        qint64 frameKey = 0;
        NodeImageInformation settings;
        bool quick = false; // made at the view's size, before the full one
    };
    void askForLook(const NodeImageInformation &record, const QImage &frame);
    void lookArrived(Look look);

    const ControllerState &m_state;
    QImage m_scrubLook;
    bool m_scrubHeld = false; // the scrub picture stays even over the look of the frame
    bool m_dragging = false;
    QImage m_look;
    qint64 m_lookFrame = 0;
    NodeImageInformation m_lookSettings;
    bool m_asked = false;
    qint64 m_askedFrame = 0;
    QSize m_askedBox;
    NodeImageInformation m_askedSettings;
    bool m_lookQuick = false;
    LatestWork<Look> m_work, m_quickWork;
};
