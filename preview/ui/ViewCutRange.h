#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

class ControllerState;

// The trim bar: two red handles with a green band between them on grey.
// Each handle can be taken within at least 4 mm of the screen, however
// narrow it is drawn; while a handle is dragged or moved by the keys, a tip
// beside it shows the time it stands at. From the keyboard (it takes the
// focus with Tab): Space toggles between the start and the end handle, Home
// picks the start and End the end handle, Left and Right move the picked one
// by a frame, Shift+Left and Shift+Right (or Page Down and Page Up) by a
// second, through the same path as a drag with the mouse.
class View_Cut_Range : public QWidget {
    Q_OBJECT
public:
    explicit View_Cut_Range(const ControllerState &state, QWidget *parent = nullptr);

    bool b_Mouse_Down = false;
    bool b_Dragging_Menor = false;
    bool b_Dragging_Maior = false;
    // Positions and handle rects count y upwards from the bar's bottom edge.
    QPointF mouseDownPos;
    QRectF rectMenor;
    QRectF rectMaior;

    // Where a press takes each handle: the drawn handle widened to the
    // hit width and as high as the bar (same coordinates as rectMenor).
    QRectF hitAreaMenor() const;
    QRectF hitAreaMaior() const;
    // The hit width in pixels, from the screen's resolution.
    double hitWidth() const;

    // The handle the keyboard moves: false the start, true the end.
    bool keyboardOnMaior() const { return m_keyboardMaior; }

    // "00:00:12.500 – 00:01:40.000": the kept range as times.
    QString rangeText() const;

signals:
    // A handle was moved (dragged or by the keys): the kept range it gives,
    // in percent, in order.
    void cutRangeChanged(float startPercent, float endPercent);
    // A press on the start (or end) handle ended, or a key moved it: the
    // preview is to follow it (Update_Crop_Menor, Update_Crop_Maior).
    void startHandleReleased();
    void endHandleReleased();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QRectF toWidget(const QRectF &fromBottom) const;
    QPointF fromWidget(const QPointF &point) const;
    QRectF hitArea(const QRectF &handle) const;
    bool canTrim() const;
    // Moves the start (or end) handle to `x` of the bar, as a drag does.
    void moveHandleTo(bool maior, double x);
    // The time of a handle, as the time label prints it.
    QString handleTime(bool maior) const;
    // Shows the moved handle's time beside it.
    void showHandleTime(bool maior);
    void describeRange();

    bool m_keyboardMaior = false;

    const ControllerState &m_state;
};
