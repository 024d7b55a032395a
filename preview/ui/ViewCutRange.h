#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

class AppDelegate;

// The trim bar: two red handles with a green band between them on grey.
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

signals:
    // A handle was dragged: the kept range it gives, in percent, in order.
    void cutRangeChanged(float startPercent, float endPercent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF toWidget(const QRectF &fromBottom) const;
    QPointF fromWidget(const QPointF &point) const;

    AppDelegate *m_app;
};
