#include "preview/ui/ViewCutRange.h"

#include "app/ui/AppDelegate.h"
#include "job/ConversionJob.h"
#include "preview/Geometry.h"
#include "preview/ui/PreviewImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>

View_Cut_Range::View_Cut_Range(AppDelegate *app, QWidget *parent) : QWidget(parent), m_app(app) {}

QRectF View_Cut_Range::toWidget(const QRectF &fromBottom) const
{
    // The geometry counts y upwards from the bottom edge.
    return QRectF(fromBottom.x(), height() - fromBottom.y() - fromBottom.height(), fromBottom.width(),
                  fromBottom.height());
}

QPointF View_Cut_Range::fromWidget(const QPointF &p) const { return QPointF(p.x(), height() - p.y()); }

void View_Cut_Range::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(128, 128, 128));
    // An end of 0 means no video is open.
    if (m_app->f_Cut_Percent_Maior == 0.0f)
        return;
    const QString note = m_app->obj_Video && !conversion::canTrim(m_app->obj_Video->i_Duration_In_Seconds())
                             ? conversion::messageCannotTrim()
                             : QString();
    if (toolTip() != note)
        setToolTip(note);
    const CutBarGeometry g = cutBarGeometry(m_app->f_Cut_Percent_Menor, m_app->f_Cut_Percent_Maior, width());
    rectMenor = g.rectMenor;
    rectMaior = g.rectMaior;
    painter.fillRect(toWidget(rectMenor), Qt::red);
    painter.fillRect(toWidget(rectMaior), Qt::red);
    if (g.band.width() > 0)
        painter.fillRect(toWidget(g.band), Qt::green);
}

void View_Cut_Range::mousePressEvent(QMouseEvent *event)
{
    if (m_app->m_b_Saving || event->button() != Qt::LeftButton)
        return;
    b_Mouse_Down = true;
    mouseDownPos = fromWidget(event->position());
    b_Dragging_Menor = rectMenor.contains(mouseDownPos);
    b_Dragging_Maior = !b_Dragging_Menor && rectMaior.contains(mouseDownPos);
    if ((b_Dragging_Menor || b_Dragging_Maior) && m_app->obj_Video
        && !conversion::canTrim(m_app->obj_Video->i_Duration_In_Seconds())) {
        // A clip shorter than a second is kept whole; the bar says why it does not move.
        b_Dragging_Menor = b_Dragging_Maior = false;
        QToolTip::showText(event->globalPosition().toPoint(), conversion::messageCannotTrim(), this);
    }
}

void View_Cut_Range::mouseMoveEvent(QMouseEvent *event)
{
    if (!b_Mouse_Down || m_app->m_b_Saving)
        return;
    if (!b_Dragging_Menor && !b_Dragging_Maior)
        return;
    // The bar is as wide as the preview; percentages are taken over the preview.
    const double previewWidth = m_app->viewPreview ? m_app->viewPreview->width() : width();
    const std::optional<float> percent = dragPercent(event->position().x(), previewWidth);
    if (!percent)
        return;
    (b_Dragging_Menor ? m_app->f_Cut_Percent_Menor : m_app->f_Cut_Percent_Maior) = *percent;
    keepCutRangeOrdered(m_app->f_Cut_Percent_Menor, m_app->f_Cut_Percent_Maior);
    update();
    if (m_app->viewPreview)
        m_app->viewPreview->update();
}

void View_Cut_Range::mouseReleaseEvent(QMouseEvent *event)
{
    if (!b_Mouse_Down || event->button() != Qt::LeftButton)
        return;
    b_Mouse_Down = false;
    if (!m_app->m_b_Saving) {
        if (b_Dragging_Menor)
            m_app->Update_Crop_Menor();
        else if (b_Dragging_Maior)
            m_app->Update_Crop_Maior();
    }
    b_Dragging_Menor = false;
    b_Dragging_Maior = false;
}
