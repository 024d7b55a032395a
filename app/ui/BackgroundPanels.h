#pragma once

#include <QWidget>

// A plain panel whose only behaviour is filling itself with one colour.
class ColourPanel : public QWidget {
public:
    ColourPanel(QColor colour, QWidget *parent);
    QColor colour() const { return m_colour; }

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
