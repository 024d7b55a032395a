#include "preview/ui/PreviewImageView.h"

#include "app/ui/ControllerState.h"
#include "effects/FrameEffectChain.h"
#include "preview/Geometry.h"
#include "settings/NodeImageInformation.h"

#include <QPainter>
#include <QPaintEvent>

PreviewImageView::PreviewImageView(const ControllerState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRectF PreviewImageView::targetRect() const
{
    const NodeImageInformation *record = m_state.currentRecord();
    if (!record || record->imgVideo().isNull())
        return {};
    return return_Best_Fit_Frame(QSizeF(record->imgVideo().size()), QSizeF(size()));
}

void PreviewImageView::showScrubPicture(const QImage &look)
{
    m_scrubLook = look;
    update();
}

void PreviewImageView::endScrub()
{
    if (m_scrubLook.isNull())
        return;
    m_scrubLook = QImage();
    update();
}

void PreviewImageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    const NodeImageInformation *record = m_state.currentRecord();
    if (!m_scrubLook.isNull()) {
        // The scrub picture is smaller than the frame; it takes the frame's place.
        const QRectF target = record && !record->imgVideo().isNull()
                                  ? targetRect()
                                  : return_Best_Fit_Frame(QSizeF(m_scrubLook.size()), QSizeF(size()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_scrubLook);
        return;
    }
    if (!record || record->imgVideo().isNull())
        return;
    const QRectF target = targetRect();
    if (target.isEmpty())
        return;
    // The look is computed afresh on every draw from the raw frame.
    const QImage look = frameEffectChain(record->imgVideo(), *record);
    if (look.isNull())
        return;
    painter.setClipRect(target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, look);
}
