#include "preview/ui/PreviewImageView.h"

#include "app/ui/ControllerState.h"
#include "preview/Geometry.h"
#include "preview/PreviewLook.h"
#include "preview/ScrubLook.h"
#include "settings/NodeImageInformation.h"

#include <QPainter>
#include <QPaintEvent>

PreviewImageView::PreviewImageView(const ControllerState &state, QWidget *parent)
    : QWidget(parent), m_state(state),
      m_work(this, LatestWork<Look>::Overtaken::Answer, [this](Look look) { lookArrived(std::move(look)); }),
      m_quickWork(this, LatestWork<Look>::Overtaken::Answer, [this](Look look) { lookArrived(std::move(look)); })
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
    m_scrubHeld = true;
    update();
}

void PreviewImageView::endScrub()
{
    m_dragging = false;
    m_scrubHeld = false;
    if (m_scrubLook.isNull())
        return;
    m_scrubLook = QImage();
    update();
}

void PreviewImageView::releaseScrub()
{
    m_scrubHeld = false;
    if (!m_dragging && !lookPending() && !m_look.isNull())
        endScrub();
}

void PreviewImageView::setDragging(bool dragging)
{
    m_dragging = dragging;
    update();
}

bool PreviewImageView::lookPending() const
{
    const NodeImageInformation *record = m_state.currentRecord();
    if (!record || record->imgVideo().isNull())
        return false;
    return m_lookQuick || m_lookFrame != record->imgVideo().cacheKey() || !m_lookSettings.sameEffectSettings(*record);
}

void PreviewImageView::askForLook(const NodeImageInformation &record, const QImage &frame)
{
    // The look is drawn at the view's size, in device pixels.
    const QSize box = (targetRect().size() * devicePixelRatioF()).toSize();
    if (m_asked && m_askedFrame == frame.cacheKey() && m_askedBox == box && m_askedSettings.sameEffectSettings(record))
        return;
    m_asked = true;
    m_askedFrame = frame.cacheKey();
    m_askedBox = box;
    // The worker gets copies: the frame (shared, never written) and the
    // settings as they are now. The look is made on the whole frame, then
    // scaled to the view there, so drawing it is a plain copy even at 4K.
    m_askedSettings = settingsForScaledPicture(record, 0, 0);
    m_work.submit([frame, box, settings = m_askedSettings] {
        return Look{previewLook(frame, settings, box), frame.cacheKey(), settings, false};
    });
    // A frame much larger than the view (4K) takes long through the whole
    // chain: its look at the view's size comes first, with the effect radii
    // scaled as the scrub pictures have them, and the full one replaces it.
    if (box.isEmpty() || frame.width() < 2 * box.width())
        return;
    m_quickWork.submit([frame, box, settings = m_askedSettings] {
        return Look{quickPreviewLook(frame, settings, box), frame.cacheKey(), settings, true};
    });
}

void PreviewImageView::lookArrived(Look look)
{
    // The quick look never replaces the full one of the same frame and settings.
    if (look.quick && !m_lookQuick && m_lookFrame == look.frameKey && m_lookSettings.sameEffectSettings(look.settings))
        return;
    m_lookQuick = look.quick;
    m_look = std::move(look.picture);
    m_lookFrame = look.frameKey;
    m_lookSettings = std::move(look.settings);
    const NodeImageInformation *record = m_state.currentRecord();
    const bool current = record && record->imgVideo().cacheKey() == m_lookFrame;
    // The settled frame's look takes over from the scrub picture.
    if (current && !m_dragging && !m_scrubHeld)
        m_scrubLook = QImage();
    update();
    if (current && m_lookQuick)
        emit quickLookShown();
    if (current && !lookPending())
        emit lookShown();
}

void PreviewImageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    const NodeImageInformation *record = m_state.currentRecord();
    const QImage frame = record ? record->imgVideo() : QImage();
    if (record && !frame.isNull())
        askForLook(*record, frame);
    if (!m_scrubLook.isNull()) {
        // The scrub picture is smaller than the frame; it takes the frame's place.
        const QRectF target = !frame.isNull() ? targetRect()
                                              : return_Best_Fit_Frame(QSizeF(m_scrubLook.size()), QSizeF(size()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_scrubLook);
        return;
    }
    if (frame.isNull() || m_look.isNull())
        return;
    const QRectF target = targetRect();
    if (target.isEmpty())
        return;
    // Until the look of new settings arrives, the one before stands in.
    painter.setClipRect(target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_look);
}
