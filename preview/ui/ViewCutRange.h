#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

class AppDelegate;

// The trim bar: two red handles with a green band between them on grey.
// From the keyboard (it takes the focus with Tab): Space toggles between the
// start and the end handle, Home picks the start and End the end handle,
// Left and Right move the picked one by 1 % (Page Up/Down by 10 %), through
// the same path as a drag with the mouse.
class View_Cut_Range : public QWidget {
    Q_OBJECT
public:
    explicit View_Cut_Range(AppDelegate *app, QWidget *parent = nullptr);

    bool b_Mouse_Down = false;
    bool b_Dragging_Menor = false;
    bool b_Dragging_Maior = false;
    // Positions and handle rects count y upwards from the bar's bottom edge.
    QPointF mouseDownPos;
    QRectF rectMenor;
    QRectF rectMaior;

    // The handle the keyboard moves: false the start, true the end.
    bool keyboardOnMaior() const { return m_keyboardMaior; }

signals:
    // A handle was moved (dragged or by the keys): the kept range it gives,
    // in percent, in order.
    void cutRangeChanged(float startPercent, float endPercent);

protected:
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
    double previewWidth() const;
    // Moves the start (or end) handle to `x` of the bar, as a drag does.
    void moveHandleTo(bool maior, double x);
    void describeRange();

    bool m_keyboardMaior = false;

    AppDelegate *m_app;
};
