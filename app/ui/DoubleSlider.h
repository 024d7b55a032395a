#pragma once

#include <QSlider>

#include <functional>

// A horizontal slider with a real value: the record stores slider values
// such as 33.3 or 7.9 unchanged, which an integer slider cannot hold.
class DoubleSlider : public QSlider {
    Q_OBJECT
public:
    DoubleSlider(double minimum, double maximum, double value, double step, QWidget *parent = nullptr);

    double doubleValue() const { return m_value; }
    // Sets the value, clamped to the range, without emitting `moved`.
    void setDoubleValue(double value);
    double doubleMinimum() const { return m_min; }
    double doubleMaximum() const { return m_max; }
    double doubleStep() const { return m_step; }

    // How the value reads out to assistive technology, in the units its
    // label shows: the value divided by `divisor`, and the text of a value
    // (by default the quotient with two decimals).
    void setShownUnits(double divisor, std::function<QString(double value)> text = {});
    double shownValue(double value) const { return value / m_shownDivisor; }
    double shownDivisor() const { return m_shownDivisor; }
    QString shownText(double value) const;

signals:
    // The user moved the slider (dragging, clicking, keys).
    void moved(double value);
    // The handle is being dragged to `value` (also when tracking is off, so
    // that the value itself changes only on release).
    void dragged(double value);
    // The slider was enabled or disabled.
    void enabledChanged(bool enabled);

protected:
    void changeEvent(QEvent *event) override;

private:
    void announceValue();

    double m_min, m_max, m_step, m_value;
    bool m_setting = false;
    double m_shownDivisor = 1.0;
    std::function<QString(double)> m_shownText;
};
