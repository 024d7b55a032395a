#include "preview/ui/ViewCutRange.h"

#include "app/ui/AppDelegate.h"
#include "job/ConversionJob.h"
#include "preview/Geometry.h"
#include "preview/ui/PreviewImageView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>

View_Cut_Range::View_Cut_Range(AppDelegate *app, QWidget *parent) : QWidget(parent), m_app(app)
{
    setFocusPolicy(Qt::StrongFocus);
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
    // With the focus, the handle the keys move is outlined.
    if (hasFocus()) {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(toWidget(m_keyboardMaior ? rectMaior : rectMenor).adjusted(-1, -1, 1, 1));
    }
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
    moveHandleTo(b_Dragging_Maior, event->position().x());
}

double View_Cut_Range::previewWidth() const
{
    // The bar is as wide as the preview; percentages are taken over the preview.
    return m_app->viewPreview ? m_app->viewPreview->width() : width();
}

void View_Cut_Range::moveHandleTo(bool maior, double x)
{
    const std::optional<float> percent = dragPercent(x, previewWidth());
    if (!percent)
        return;
    float start = m_app->f_Cut_Percent_Menor, end = m_app->f_Cut_Percent_Maior;
    (maior ? end : start) = *percent;
    keepCutRangeOrdered(start, end);
    emit cutRangeChanged(start, end);
    describeRange();
    update();
}

void View_Cut_Range::describeRange()
{
    setAccessibleDescription(tr("Keeps %1 % to %2 %; the %3 handle is picked.")
                                 .arg(double(m_app->f_Cut_Percent_Menor), 0, 'f', 1)
                                 .arg(double(m_app->f_Cut_Percent_Maior), 0, 'f', 1)
                                 .arg(m_keyboardMaior ? tr("end") : tr("start"))
                             + (toolTip().isEmpty() ? QString() : QLatin1Char(' ') + toolTip()));
}

void View_Cut_Range::keyPressEvent(QKeyEvent *event)
{
    // No video, or a conversion running: the keys do nothing, like the mouse.
    // A clip shorter than a second is kept whole: the keys say so instead.
    const bool tooShort = m_app->obj_Video && !conversion::canTrim(m_app->obj_Video->i_Duration_In_Seconds());
    const bool usable = m_app->f_Cut_Percent_Maior != 0.0f && !m_app->m_b_Saving && m_app->obj_Video && !tooShort;
    double step = 0;
    switch (event->key()) {
    case Qt::Key_Space:
        m_keyboardMaior = !m_keyboardMaior;
        break;
    case Qt::Key_Home:
        m_keyboardMaior = false;
        break;
    case Qt::Key_End:
        m_keyboardMaior = true;
        break;
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_PageDown:
        step = -10;
        break;
    case Qt::Key_PageUp:
        step = 10;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (step == 0 || !usable) {
        if (step != 0 && tooShort)
            QToolTip::showText(mapToGlobal(rect().center()), conversion::messageCannotTrim(), this);
        describeRange();
        update();
        return;
    }
    const float from = m_keyboardMaior ? m_app->f_Cut_Percent_Maior : m_app->f_Cut_Percent_Menor;
    const double x = (double(from) + step) * previewWidth() / 100.0;
    const std::optional<float> target = dragPercent(x, previewWidth());
    if (!target)
        return; // at an end of the bar, as far as a drag can go
    moveHandleTo(m_keyboardMaior, x);
    // Moving past the other handle exchanges the values: the keys go on
    // moving the value they moved, now the other end of the range.
    if (m_keyboardMaior && m_app->f_Cut_Percent_Menor == *target && m_app->f_Cut_Percent_Maior != *target)
        m_keyboardMaior = false;
    else if (!m_keyboardMaior && m_app->f_Cut_Percent_Maior == *target && m_app->f_Cut_Percent_Menor != *target)
        m_keyboardMaior = true;
    // As on a release after a drag: the preview moves to the handle 0.1 s later.
    if (m_keyboardMaior)
        m_app->Update_Crop_Maior();
    else
        m_app->Update_Crop_Menor();
}

void View_Cut_Range::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    describeRange();
    update();
}

void View_Cut_Range::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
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
