/*
 * Lays a real-valued range over the integer ticks of QSlider. m_value holds the exact value and
 * the tick only places the handle. A user's move turns the tick into a value and emits moved,
 * while setDoubleValue goes the other way and stays silent. Assistive technology reads and sets
 * the value in shown units, through an accessible interface that a factory creates.
 */
#include "app/ui/DoubleSlider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QEvent>

#include <algorithm>
#include <cmath>

namespace {

// What assistive technology reads of a DoubleSlider: its value in the units
// its label shows ("1.40" for an exposure of 140 hundredths), not the
// slider's internal ticks.
class DoubleSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DoubleSliderAccessible(DoubleSlider *slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    DoubleSlider *slider() const { return static_cast<DoubleSlider *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void *, because the second base sits at
        // another address within the object.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return slider()->shownText(slider()->doubleValue());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return slider()->shownValue(slider()->doubleValue()); }
    void setCurrentValue(const QVariant &value) override
    {
        DoubleSlider *s = slider();
        // With a divisor of 100, an incoming 1.4 becomes 140. setDoubleValue emits no moved, so it
        // is emitted here for listeners to treat this as a user's change, with the clamped value.
        s->setDoubleValue(value.toDouble() * s->shownDivisor());
        emit s->moved(s->doubleValue());
    }
    QVariant maximumValue() const override { return slider()->shownValue(slider()->doubleMaximum()); }
    QVariant minimumValue() const override { return slider()->shownValue(slider()->doubleMinimum()); }
    QVariant minimumStepSize() const override { return slider()->shownValue(slider()->doubleStep()); }
};

QAccessibleInterface *doubleSliderAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("DoubleSlider") && object && object->isWidgetType())
        return new DoubleSliderAccessible(static_cast<DoubleSlider *>(object));
    return nullptr;
}

} // namespace

DoubleSlider::DoubleSlider(double minimum, double maximum, double value, double step, QWidget *parent)
    : QSlider(Qt::Horizontal, parent), m_min(minimum), m_max(maximum), m_step(step), m_value(value)
{
    // The static initializer runs once per process, so further sliders do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(doubleSliderAccessible);
        return true;
    }();
    (void)installed;
    // The step must not be zero. A range of 0 to 2 in steps of 0.01 gives 200 ticks and a page
    // step of 20.
    setRange(0, int(std::lround((m_max - m_min) / m_step)));
    setSingleStep(1);
    setPageStep(std::max(1, QSlider::maximum() / 10));
    setDoubleValue(value);
    connect(this, &QSlider::valueChanged, this, [this](int tick) {
        if (m_setting)
            return;
        // The tick count is rounded, so the last tick can overshoot: 0 to 1 in steps of 0.6 has 2
        // ticks, and 1.2 is clamped to 1.
        m_value = std::clamp(m_min + tick * m_step, m_min, m_max);
        announceValue();
        emit moved(m_value);
    });
    connect(this, &QSlider::sliderMoved, this,
            [this](int tick) { emit dragged(std::clamp(m_min + tick * m_step, m_min, m_max)); });
}

// The exact value survives the rounding: 33.3 in a range from 0 with step 1 puts the handle on
// tick 33, yet doubleValue() still returns 33.3. m_setting keeps the valueChanged handler from
// overwriting it with 33.
void DoubleSlider::setDoubleValue(double value)
{
    m_value = std::clamp(value, m_min, m_max);
    m_setting = true;
    setValue(int(std::lround((m_value - m_min) / m_step)));
    m_setting = false;
    announceValue();
}

void DoubleSlider::setShownUnits(double divisor, std::function<QString(double)> text)
{
    m_shownDivisor = divisor > 0 ? divisor : 1.0;
    m_shownText = std::move(text);
}

QString DoubleSlider::shownText(double value) const
{
    // A custom text function gets the undivided value.
    return m_shownText ? m_shownText(value) : QString::number(shownValue(value), 'f', 2);
}

void DoubleSlider::announceValue()
{
    // The slider's own announcement counts ticks; this one tells the value shown.
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(this, shownValue(m_value));
    QAccessible::updateAccessibility(&event);
}

void DoubleSlider::changeEvent(QEvent *event)
{
    QSlider::changeEvent(event);
    // Qt also sends this event when a parent's state enables or disables the slider.
    if (event->type() == QEvent::EnabledChange)
        emit enabledChanged(isEnabled());
}
