#pragma once

#include <QPalette>
#include <QWidget>

// A plain panel whose only behaviour is filling itself with one colour. Its
// texts get colours of their own that read on that colour whatever the
// desktop's theme (light or dark): dark on the light blue of the controls,
// light on the dark blue of the preview.
class ColourPanel : public QWidget {
public:
    ColourPanel(QColor colour, QWidget *parent);
    QColor colour() const { return m_colour; }

    // The palette of everything on a panel of `colour`: its texts (also of
    // disabled controls) in a colour with a contrast of at least 4.5:1 on it,
    // and the controls' own faces light with dark text.
    static QPalette paletteOn(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};

// The preview side of the window.
class View_BG_Preview : public ColourPanel {
public:
    explicit View_BG_Preview(QWidget *parent = nullptr) : ColourPanel(QColor(75, 105, 141), parent) {}
};

// The controls side of the window.
class View_BG_Controls : public ColourPanel {
public:
    explicit View_BG_Controls(QWidget *parent = nullptr) : ColourPanel(QColor(81, 171, 222), parent) {}
};
