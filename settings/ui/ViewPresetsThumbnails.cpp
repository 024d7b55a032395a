#include "settings/ui/ViewPresetsThumbnails.h"

#include "app/ui/ControllerState.h"
#include "settings/NodeImageInformation.h"
#include "settings/PresetStrip.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {
// The mark of the preset in use: a bright orange that stands out on the blue panel.
const QColor kMarkColour(255, 140, 0);
// The keyboard cursor: white, drawn on a black edge.
const QColor kCursorColour(Qt::white);
} // namespace

View_Presets_Thumbnails::View_Presets_Thumbnails(const ControllerState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Presets"));
    setAccessibleDescription(tr("The 24 presets on the current frame. Left and Right move between them, Return "
                                "applies one."));
}

std::optional<int> View_Presets_Thumbnails::presetInUse() const { return m_state.presetInUse(); }

QScrollArea *View_Presets_Thumbnails::scrollArea() const
{
    // The strip is the scroll area's widget, inside its viewport.
    QWidget *viewport = parentWidget();
    return viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
}

void View_Presets_Thumbnails::setDisplayScale(double scale)
{
    if (!(scale > 0) || scale == m_scale)
        return;
    m_scale = scale;
    // Before the first frame there is no strip to show, only its height.
    if (m_state.presetStrip().isNull())
        resize(width(), int(kPresetStripHeight * scale));
    else
        fitStrip(m_state.presetStripSizeInPoints());
}

void View_Presets_Thumbnails::fitStrip(QSizeF stripSize)
{
    resize((stripSize * m_scale).toSize());
    update();
}

QSizeF View_Presets_Thumbnails::thumbnailSize() const
{
    if (m_state.presetCount() == 0)
        return {};
    return m_state.preset(0).imgThumbnail().deviceIndependentSize();
}

void View_Presets_Thumbnails::paintEvent(QPaintEvent *)
{
    const QImage &strip = m_state.presetStrip();
    if (strip.isNull())
        return;
    const QSizeF thumb = thumbnailSize();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything below is in strip points.
    painter.scale(m_scale, m_scale);
    const double stripHeight = height() / m_scale;
    const double ratio = strip.devicePixelRatio();
    const int count = m_state.presetCount();
    for (int i = 0; i < count; ++i) {
        const QRectF source = presetThumbnailRect(std::uint64_t(i), thumb);
        const QRectF target = presetThumbnailViewRect(std::uint64_t(i), thumb, stripHeight);
        if (target.isEmpty())
            continue;
        painter.drawImage(target, strip, QRectF(source.topLeft() * ratio, source.size() * ratio));
    }
    // The preset in use gets a clear frame; the keyboard cursor a dashed one.
    if (const std::optional<int> inUse = presetInUse()) {
        const QRectF target = presetThumbnailViewRect(std::uint64_t(*inUse), thumb, stripHeight);
        painter.setPen(QPen(kMarkColour, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(target.adjusted(-2.5, -2.5, 2.5, 2.5), 3, 3);
    }
    if (hasFocus() && count > 0) {
        // A ring that stands out on any picture: white on a black edge, just
        // inside the thumbnail, so the mark of the preset in use around it
        // stays in sight when both fall on one preset.
        const QRectF ring = presetThumbnailViewRect(std::uint64_t(m_cursor), thumb, stripHeight).adjusted(3, 3, -3, -3);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 5));
        painter.drawRoundedRect(ring, 3, 3);
        painter.setPen(QPen(kCursorColour, 2));
        painter.drawRoundedRect(ring, 3, 3);
    }
}

bool View_Presets_Thumbnails::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const std::optional<std::uint64_t> n = presetChosenAt(help->pos().x() / m_scale,
                                                              m_state.presetCount());
        if (n && !m_state.presetStrip().isNull())
            QToolTip::showText(help->globalPos(), presetDescription(*n, m_state.preset(int(*n - 1))),
                               this);
        else
            QToolTip::showText(help->globalPos(), toolTip(), this);
        return true;
    }
    return QWidget::event(event);
}

void View_Presets_Thumbnails::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    // The view's own coordinates already include the scrolling; the slots
    // are counted in strip points.
    const QPointF pos = event->position() / m_scale;
    mouseDownPos = QPointF(pos.x(), height() / m_scale - pos.y());
    if (const std::optional<std::uint64_t> n = presetChosenAt(pos.x(), m_state.presetCount()))
        m_cursor = int(*n - 1);
    emit presetClicked(presetNumberAt(pos.x()));
    update();
}

void View_Presets_Thumbnails::moveCursor(int index)
{
    const int count = m_state.presetCount();
    if (count == 0)
        return;
    m_cursor = std::clamp(index, 0, count - 1);
    if (QScrollArea *scroll = scrollArea()) {
        const int centre = int((m_cursor + 0.5) * kPresetSlotWidth * m_scale);
        scroll->ensureVisible(centre, height() / 2, int(kPresetSlotWidth * m_scale / 2) + 4, 0);
    }
    if (!m_state.presetStrip().isNull())
        setAccessibleDescription(presetDescription(std::uint64_t(m_cursor + 1), m_state.preset(m_cursor)));
    update();
}

void View_Presets_Thumbnails::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        moveCursor(m_cursor - 1);
        break;
    case Qt::Key_Right:
        moveCursor(m_cursor + 1);
        break;
    case Qt::Key_Home:
        moveCursor(0);
        break;
    case Qt::Key_End:
        moveCursor(m_state.presetCount() - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit presetClicked(float(m_cursor + 1));
        update();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void View_Presets_Thumbnails::wheelEvent(QWheelEvent *event)
{
    // A plain mouse wheel only turns vertically; the strip only scrolls sideways.
    QScrollArea *scroll = scrollArea();
    QScrollBar *bar = scroll ? scroll->horizontalScrollBar() : nullptr;
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const int delta = !pixels.isNull()
                          ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                          : int((angle.x() != 0 ? angle.x() : angle.y()) * kPresetSlotWidth * m_scale / 240);
    if (!bar || delta == 0) {
        event->ignore();
        return;
    }
    bar->setValue(bar->value() - delta);
    event->accept();
}
