#pragma once

#include <QRectF>
#include <QWidget>

class AppDelegate;

// Shows the current frame through the current record's look, best-fit and
// centred on black. Holds no image of its own.
class PreviewImageView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewImageView(AppDelegate *app, QWidget *parent = nullptr);

    // Where the frame is drawn in the view; empty while there is none.
    QRectF targetRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppDelegate *m_app;
};
