/*
 * Runs an integer slider on step-sized ticks counted from the minimum and keeps the real value
 * beside it, so a value set in code need not fall on a tick.
 */
#include "app/ui/DoubleSlider.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

DoubleSlider::DoubleSlider(double minimum, double maximum, double value, double step, QWidget *parent)
    : QSlider(Qt::Horizontal, parent), m_min(minimum), m_max(maximum), m_step(step), m_value(value)
{
    setRange(0, int(std::lround((m_max - m_min) / m_step)));
    setSingleStep(1);
    setPageStep(std::max(1, QSlider::maximum() / 10));
    setDoubleValue(value);
    connect(this, &QSlider::valueChanged, this, [this](int tick) {
        if (m_setting)
            return;
        m_value = std::clamp(m_min + tick * m_step, m_min, m_max);
        emit moved(m_value);
    });
    connect(this, &QSlider::sliderMoved, this,
            [this](int tick) { emit dragged(std::clamp(m_min + tick * m_step, m_min, m_max)); });
}

void DoubleSlider::setDoubleValue(double value)
{
    m_value = std::clamp(value, m_min, m_max);
    // setValue emits valueChanged before it returns; without the flag the handler would overwrite
    // m_value with the rounded tick (33.34 becomes 33.3 for minimum 0, step 0.1) and emit moved.
    m_setting = true;
    setValue(int(std::lround((m_value - m_min) / m_step)));
    m_setting = false;
}

void DoubleSlider::changeEvent(QEvent *event)
{
    QSlider::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        emit enabledChanged(isEnabled());
}
