#include "preview/ui/ViewCutRange.h"

#include "app/ui/ControllerState.h"
#include "job/ConversionJob.h"
#include "media/TimeText.h"
#include "preview/Geometry.h"
#include "settings/NodeImageInformation.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QToolTip>

#include <cmath>

View_Cut_Range::View_Cut_Range(const ControllerState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setFocusPolicy(Qt::StrongFocus);
}

QRectF View_Cut_Range::toWidget(const QRectF &fromBottom) const
{
    // The geometry counts y upwards from the bottom edge.
    return QRectF(fromBottom.x(), height() - fromBottom.y() - fromBottom.height(), fromBottom.width(),
                  fromBottom.height());
}

QPointF View_Cut_Range::fromWidget(const QPointF &p) const { return QPointF(p.x(), height() - p.y()); }

double View_Cut_Range::hitWidth() const
{
    // Pixels of this widget per physical inch: the screen's physical
    // resolution over its scale, so 4 mm stay 4 mm at any scale factor.
    const QScreen *s = screen();
    return s ? cutHandleHitWidth(s->physicalDotsPerInchX(), s->devicePixelRatio()) : cutHandleHitWidth(0.0);
}

QRectF View_Cut_Range::hitArea(const QRectF &handle) const
{
    if (handle.isEmpty())
        return {};
    const double w = std::max(handle.width(), hitWidth());
    return QRectF(handle.center().x() - w / 2, 0, w, std::max(double(height()), handle.height()));
}

QRectF View_Cut_Range::hitAreaMenor() const { return hitArea(rectMenor); }
QRectF View_Cut_Range::hitAreaMaior() const { return hitArea(rectMaior); }

bool View_Cut_Range::canTrim() const
{
    const NodeImageInformation *record = m_state.currentRecord();
    return !record || conversion::canTrim(record->i_Duration_In_Seconds());
}

QString View_Cut_Range::handleTime(bool maior) const
{
    const NodeImageInformation *record = m_state.currentRecord();
    const float percent = maior ? m_state.cutEnd() : m_state.cutStart();
    return timecodeFromSeconds(timeAtPercent(record ? record->i_Duration_In_Seconds() : 0, percent)).text();
}

QString View_Cut_Range::rangeText() const { return tr("%1 – %2").arg(handleTime(false), handleTime(true)); }

void View_Cut_Range::showHandleTime(bool maior)
{
    const CutBarGeometry g = cutBarGeometry(m_state.cutStart(), m_state.cutEnd(), width());
    const QRectF handle = toWidget(maior ? g.rectMaior : g.rectMenor);
    const QPoint at = mapToGlobal(QPoint(int(handle.center().x()), 0));
    QToolTip::showText(at, maior ? tr("End %1").arg(handleTime(true)) : tr("Start %1").arg(handleTime(false)), this);
}

bool View_Cut_Range::event(QEvent *event)
{
    // Hovering the bar tells the kept range as times (or why it cannot change).
    if (event->type() == QEvent::ToolTip && m_state.cutEnd() != 0.0f) {
        const auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), toolTip().isEmpty() ? tr("Keeps %1").arg(rangeText()) : toolTip(), this);
        return true;
    }
    return QWidget::event(event);
}

void View_Cut_Range::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(128, 128, 128));
    // An end of 0 means no video is open.
    if (m_state.cutEnd() == 0.0f)
        return;
    const QString note = canTrim() ? QString() : conversion::messageCannotTrim();
    if (toolTip() != note)
        setToolTip(note);
    const CutBarGeometry g = cutBarGeometry(m_state.cutStart(), m_state.cutEnd(), width());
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
    if (m_state.saving() || event->button() != Qt::LeftButton)
        return;
    b_Mouse_Down = true;
    mouseDownPos = fromWidget(event->position());
    // The drawn handles first (the start winning where they overlap), then
    // the wider hit areas, the nearer handle first.
    b_Dragging_Menor = rectMenor.contains(mouseDownPos);
    b_Dragging_Maior = !b_Dragging_Menor && rectMaior.contains(mouseDownPos);
    if (!b_Dragging_Menor && !b_Dragging_Maior) {
        const bool inMenor = hitAreaMenor().contains(mouseDownPos);
        const bool inMaior = hitAreaMaior().contains(mouseDownPos);
        const double toMenor = std::abs(mouseDownPos.x() - rectMenor.center().x());
        const double toMaior = std::abs(mouseDownPos.x() - rectMaior.center().x());
        b_Dragging_Menor = inMenor && (!inMaior || toMenor <= toMaior);
        b_Dragging_Maior = !b_Dragging_Menor && inMaior;
    }
    if ((b_Dragging_Menor || b_Dragging_Maior) && !canTrim()) {
        // A clip shorter than a second is kept whole; the bar says why it does not move.
        b_Dragging_Menor = b_Dragging_Maior = false;
        QToolTip::showText(event->globalPosition().toPoint(), conversion::messageCannotTrim(), this);
        return;
    }
    if (b_Dragging_Menor || b_Dragging_Maior)
        showHandleTime(b_Dragging_Maior);
}

void View_Cut_Range::mouseMoveEvent(QMouseEvent *event)
{
    if (!b_Mouse_Down || m_state.saving())
        return;
    if (!b_Dragging_Menor && !b_Dragging_Maior)
        return;
    moveHandleTo(b_Dragging_Maior, event->position().x());
}

void View_Cut_Range::moveHandleTo(bool maior, double x)
{
    // The bar is as wide as the preview; percentages are taken over the preview.
    const double P = m_state.previewWidth() > 0 ? m_state.previewWidth() : width();
    const std::optional<float> percent = dragPercent(x, P);
    if (!percent)
        return;
    float start = m_state.cutStart(), end = m_state.cutEnd();
    (maior ? end : start) = *percent;
    keepCutRangeOrdered(start, end);
    emit cutRangeChanged(start, end);
    // The values may have been exchanged: the tip follows the pointer's value.
    update();
    showHandleTime(m_state.cutEnd() == *percent);
    describeRange();
}

void View_Cut_Range::describeRange()
{
    setAccessibleDescription(
        tr("Keeps %1; the %2 handle is picked.").arg(rangeText(), m_keyboardMaior ? tr("end") : tr("start"))
        + (toolTip().isEmpty() ? QString() : QLatin1Char(' ') + toolTip()));
}

void View_Cut_Range::keyPressEvent(QKeyEvent *event)
{
    // No video, or a conversion running: the keys do nothing, like the mouse.
    // A clip shorter than a second is kept whole: the keys say so instead.
    const NodeImageInformation *record = m_state.currentRecord();
    const bool tooShort = !canTrim();
    const bool usable = m_state.cutEnd() != 0.0f && !m_state.saving() && record && !tooShort;
    const bool bySecond = event->modifiers() & Qt::ShiftModifier;
    int direction = 0;
    bool second = bySecond;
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
        direction = -1;
        break;
    case Qt::Key_Right:
        direction = 1;
        break;
    case Qt::Key_PageDown:
        direction = -1;
        second = true;
        break;
    case Qt::Key_PageUp:
        direction = 1;
        second = true;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (direction == 0 || !usable) {
        if (direction != 0 && tooShort)
            QToolTip::showText(mapToGlobal(rect().center()), conversion::messageCannotTrim(), this);
        describeRange();
        update();
        return;
    }
    const double P = m_state.previewWidth() > 0 ? m_state.previewWidth() : width();
    const float from = m_keyboardMaior ? m_state.cutEnd() : m_state.cutStart();
    const double x = steppedCutPercent(from, direction,
                                       cutStepPercent(record->i_Duration_In_Seconds(), record->f_FPS(), second))
                     * P / 100.0;
    const std::optional<float> target = dragPercent(x, P);
    if (!target)
        return; // at an end of the bar, as far as a drag can go
    moveHandleTo(m_keyboardMaior, x);
    // Moving past the other handle exchanges the values: the keys go on
    // moving the value they moved, now the other end of the range.
    if (m_keyboardMaior && m_state.cutStart() == *target && m_state.cutEnd() != *target)
        m_keyboardMaior = false;
    else if (!m_keyboardMaior && m_state.cutEnd() == *target && m_state.cutStart() != *target)
        m_keyboardMaior = true;
    // As on a release after a drag: the preview moves to the handle 0.1 s later.
    if (m_keyboardMaior)
        emit endHandleReleased();
    else
        emit startHandleReleased();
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
    if (!m_state.saving()) {
        if (b_Dragging_Menor)
            emit startHandleReleased();
        else if (b_Dragging_Maior)
            emit endHandleReleased();
    }
    if (b_Dragging_Menor || b_Dragging_Maior)
        QToolTip::hideText();
    b_Dragging_Menor = false;
    b_Dragging_Maior = false;
}
