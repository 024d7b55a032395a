#pragma once

#include <QTabBar>
#include <QTabWidget>

class AppDelegate;

// The effect tab view. Tabs carry the identifiers "1", "2" and "3"; the
// controller is asked before a tab may be selected by the user and told
// after it was selected.
class ToonTabView : public QTabWidget {
    Q_OBJECT
public:
    explicit ToonTabView(AppDelegate *app, QWidget *parent = nullptr);

    QString identifier(int index) const;
    // Selects by index as a click would, asking the controller first.
    bool selectTabViewItemAtIndex(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    AppDelegate *m_app;
    friend class ToonTabBar;
};
