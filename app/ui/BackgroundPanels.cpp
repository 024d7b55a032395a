/*
 * Paints a panel in one colour and derives from that colour a palette for what sits on it. The
 * constructor's colour feeds both the fill and the palette, and no setter changes it later, so the
 * two stay in step. Child widgets without a palette of their own inherit this one.
 */
#include "app/ui/BackgroundPanels.h"

#include "app/Contrast.h"

#include <QPaintEvent>
#include <QPainter>

ColourPanel::ColourPanel(QColor colour, QWidget *parent) : QWidget(parent), m_colour(colour)
{
    setPalette(paletteOn(colour));
}

QPalette ColourPanel::paletteOn(const QColor &colour)
{
    // With contrast as (lighter + 0.05) / (darker + 0.05), white on a luminance of 0.18 gives 1.05
    // / 0.23 = 4.57 and black gives 0.23 / 0.05 = 4.6, so both choices reach 4.5:1 at the limit.
    // Moving it far either way breaks that for one of them.
    const bool darkPanel = relativeLuminance(colour) < 0.18;
    const QColor text = darkPanel ? QColor(Qt::white) : QColor(Qt::black);
    // Disabled texts are muted, and still read: tinted towards the panel,
    // as far as 4.5:1 allows.
    const QColor disabledText = darkPanel ? QColor(235, 235, 235) : QColor(35, 55, 75);
    QPalette p;
    // A role left unset in a group falls back to the inherited palette, and so to the desktop's
    // theme.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, colour);
        p.setColor(group, QPalette::WindowText, off ? disabledText : text);
        // The faces of buttons, tabs, fields and check boxes: light, dark text.
        p.setColor(group, QPalette::Button, off ? QColor(170, 185, 195) : QColor(232, 240, 246));
        p.setColor(group, QPalette::ButtonText, off ? QColor(35, 55, 75) : QColor(Qt::black));
        p.setColor(group, QPalette::Base, off ? QColor(170, 185, 195) : QColor(Qt::white));
        p.setColor(group, QPalette::AlternateBase, QColor(235, 242, 248));
        p.setColor(group, QPalette::Text, off ? QColor(35, 55, 75) : QColor(Qt::black));
        p.setColor(group, QPalette::Highlight, off ? QColor(150, 160, 170) : QColor(25, 90, 160));
        p.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        p.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 225));
        p.setColor(group, QPalette::ToolTipText, QColor(Qt::black));
        p.setColor(group, QPalette::Light, QColor(Qt::white));
        p.setColor(group, QPalette::Midlight, QColor(215, 225, 235));
        p.setColor(group, QPalette::Mid, QColor(150, 165, 180));
        p.setColor(group, QPalette::Dark, QColor(90, 105, 120));
        p.setColor(group, QPalette::Shadow, QColor(20, 30, 40));
        p.setColor(group, QPalette::PlaceholderText, QColor(35, 55, 75));
        p.setColor(group, QPalette::BrightText, QColor(Qt::white));
        p.setColor(group, QPalette::Link, QColor(0, 60, 140));
    }
    return p;
}

void ColourPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Fills only the area due for repainting.
    painter.fillRect(event->rect(), m_colour);
}
