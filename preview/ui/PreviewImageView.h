#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

class ControllerState;

// Shows the current frame through the current record's look, best-fit and
// centred on black. Holds no image of its own, except while the position
// slider is dragged: then it shows the scrub look it was handed last.
class PreviewImageView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewImageView(const ControllerState &state, QWidget *parent = nullptr);

    // Where the frame is drawn in the view; empty while there is none.
    QRectF targetRect() const;

    // Shows `look` (a keyframe through the current look) until endScrub().
    void showScrubPicture(const QImage &look);
    void endScrub();
    bool scrubbing() const { return !m_scrubLook.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const ControllerState &m_state;
    QImage m_scrubLook;
};
