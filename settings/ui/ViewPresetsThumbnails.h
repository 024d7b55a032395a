#pragma once

#include <QPointF>
#include <QWidget>

class AppDelegate;

// The strip of preset thumbnails; a click chooses the preset under it.
class View_Presets_Thumbnails : public QWidget {
    Q_OBJECT
public:
    explicit View_Presets_Thumbnails(AppDelegate *app, QWidget *parent = nullptr);

    QPointF mouseDownPos;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    AppDelegate *m_app;
};
