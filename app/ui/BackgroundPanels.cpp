/*
 * Fills just the area each paint event asks for with the panel's fixed colour.
 */
#include "app/ui/BackgroundPanels.h"

#include <QPaintEvent>
#include <QPainter>

ColourPanel::ColourPanel(QColor colour, QWidget *parent) : QWidget(parent), m_colour(colour) {}

void ColourPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_colour);
}
