#include "preview/ui/ViewCutRange.h"

#include "app/ui/AppDelegate.h"
#include "preview/Geometry.h"
#include "preview/ui/PreviewImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

View_Cut_Range::View_Cut_Range(AppDelegate *app, QWidget *parent) : QWidget(parent), m_app(app)
{
    connect(this, &View_Cut_Range::cutRangeChanged, app, &AppDelegate::OnChangeCutRange);
}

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
    float start = m_app->f_Cut_Percent_Menor, end = m_app->f_Cut_Percent_Maior;
    (b_Dragging_Menor ? start : end) = *percent;
    keepCutRangeOrdered(start, end);
    emit cutRangeChanged(start, end);
    update();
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
