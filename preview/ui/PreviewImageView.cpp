#include "preview/ui/PreviewImageView.h"

#include "app/ui/AppDelegate.h"
#include "effects/FrameEffectChain.h"
#include "preview/Geometry.h"

#include <QPainter>
#include <QPaintEvent>

PreviewImageView::PreviewImageView(AppDelegate *app, QWidget *parent) : QWidget(parent), m_app(app)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRectF PreviewImageView::targetRect() const
{
    const RecordPtr &record = m_app->obj_Video;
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
    const RecordPtr record = m_app->obj_Video;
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
