#include "settings/ui/ViewPresetsThumbnails.h"

#include "app/ui/AppDelegate.h"
#include "settings/PresetStrip.h"

#include <QMouseEvent>
#include <QPainter>

View_Presets_Thumbnails::View_Presets_Thumbnails(AppDelegate *app, QWidget *parent) : QWidget(parent), m_app(app) {}

void View_Presets_Thumbnails::paintEvent(QPaintEvent *)
{
    if (m_app->imgPresetThumbnails.isNull())
        return;
    const QSizeF strip = m_app->sizePresetThumbnailsImageStrip;
    // Centred vertically; the view is as high as the strip, so this is 0.
    const double y = float((height() - strip.height()) * 0.5);
    QPainter(this).drawImage(QRectF(QPointF(0, y), strip), m_app->imgPresetThumbnails);
}

void View_Presets_Thumbnails::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The view's own coordinates already include the scrolling.
    const QPointF pos = event->position();
    mouseDownPos = QPointF(pos.x(), height() - pos.y());
    if (m_app->log)
        m_app->log(QString::asprintf("%f", double(presetNumberAt(pos.x()))));
    if (const std::optional<std::uint64_t> n = presetChosenAt(pos.x(), int(m_app->array_Presets.size())))
        m_app->Apply_Preset_User_Choice(*n);
}
