#pragma once

#include <QTabBar>
#include <QTabWidget>

class AppDelegate;

// The effect tab view. Tabs carry the identifiers "1", "2" and "3"; the
// controller is asked before a tab may be selected by the user (click, keys,
// wheel) and told after a tab was selected, by the user or by the program.
class ToonTabView : public QTabWidget {
    Q_OBJECT
public:
    explicit ToonTabView(AppDelegate *app, QWidget *parent = nullptr);

    static QString identifierAt(int index);
    QString identifier(int index) const { return identifierAt(index); }
    // Selects by index as a click would, asking the controller first.
    // Returns whether the tab is selected afterwards.
    bool selectTabViewItemAtIndex(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool mayUserSelect(int index);

    AppDelegate *m_app;
    friend class ToonTabBar;
};

// The tab bar of ToonTabView: hands every selection the user makes to the
// tab view for approval before it happens.
class ToonTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit ToonTabBar(ToonTabView *view);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    ToonTabView *m_view;
};
