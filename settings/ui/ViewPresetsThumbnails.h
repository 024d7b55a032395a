#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>

class ControllerState;
class QScrollArea;

// The strip of preset thumbnails; a click chooses the preset under it. The
// preset in use is framed; a tooltip names each preset and what it changes.
// From the keyboard, Left and Right move between presets and Return (or
// Space) applies the one at the cursor; the vertical wheel scrolls the strip
// sideways.
class View_Presets_Thumbnails : public QWidget {
    Q_OBJECT
public:
    explicit View_Presets_Thumbnails(const ControllerState &state, QWidget *parent = nullptr);

    QPointF mouseDownPos;

    // The list index of the preset in use (the current record is that
    // preset), or nothing after a reset or before a video.
    std::optional<int> presetInUse() const;
    // The list index the keyboard cursor is on.
    int cursorIndex() const { return m_cursor; }

    // How much larger than the strip's own points the view shows it (1 at
    // the usual window size; more in a tall window). Clicks are converted
    // back into strip points, so every preset keeps its 190-point slot.
    double displayScale() const { return m_scale; }
    void setDisplayScale(double scale);
    // Gives the view the size of a strip of `stripSize` points at the display scale.
    void fitStrip(QSizeF stripSize);

signals:
    // A preset was chosen by a click (the number the click's column names,
    // ceil(x ÷ 190), which may name none) or by the keys (the cursor's).
    void presetClicked(float number);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QSizeF thumbnailSize() const;
    void moveCursor(int index);
    // The scroll area the strip is shown in, if any.
    QScrollArea *scrollArea() const;

    const ControllerState &m_state;
    int m_cursor = 0;
    double m_scale = 1.0;
};
