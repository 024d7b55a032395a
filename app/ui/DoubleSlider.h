#pragma once

#include <QSlider>

// A horizontal slider with a real value: the record stores slider values
// such as 33.3 or 7.9 unchanged, which an integer slider cannot hold.
class DoubleSlider : public QSlider {
    Q_OBJECT
public:
    DoubleSlider(double minimum, double maximum, double value, double step, QWidget *parent = nullptr);

    double doubleValue() const { return m_value; }
    // Sets the value, clamped to the range, without emitting `moved`.
    void setDoubleValue(double value);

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
    double m_min, m_max, m_step, m_value;
    bool m_setting = false;
};
