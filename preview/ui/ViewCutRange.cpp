#include "preview/ui/ViewCutRange.h"

#include <QPainter>
#include <QPaintEvent>

View_Cut_Range::View_Cut_Range(AppDelegate *app, QWidget *parent) : QWidget(parent), m_app(app) {}

void View_Cut_Range::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(event->rect(), QColor(128, 128, 128));
}

void View_Cut_Range::mousePressEvent(QMouseEvent *) {}

void View_Cut_Range::mouseMoveEvent(QMouseEvent *) {}

void View_Cut_Range::mouseReleaseEvent(QMouseEvent *) {}
