#include "preview/ui/PreviewImageView.h"

#include <QPainter>
#include <QPaintEvent>

PreviewImageView::PreviewImageView(AppDelegate *app, QWidget *parent) : QWidget(parent), m_app(app) {}

void PreviewImageView::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(event->rect(), Qt::black);
}
