#pragma once

#include "settings/EffectTypes.h"

#include <QTabBar>
#include <QTabWidget>

#include <optional>

class ControllerState;

// The effect tab view: one tab per effect type, each knowing its type; a
// tab's identifier is its type's number ("1" cartoon, "2" toon, "3" sketch).
// The controller is asked before a tab may be selected by the user (click,
// keys, wheel) and told after a tab was selected, by the user or by the
// program (tabSelected).
class ToonTabView : public QTabWidget {
    Q_OBJECT
public:
    explicit ToonTabView(const ControllerState &state, QWidget *parent = nullptr);

    // Adds the tab of `effect`, showing `page`.
    void addEffectTab(QWidget *page, const EffectTypeInfo &effect);
    // The effect type of the tab at `index`, if there is such a tab.
    std::optional<EffectType> effectTypeAt(int index) const;
    // The index of the tab of `type`, or -1.
    int indexOfEffect(std::uint64_t type) const;
    // The tab's identifier: its effect type's number, or "" for no tab.
    QString identifier(int index) const;
    // Selects by index as a click would, asking the controller first.
    // Returns whether the tab is selected afterwards.
    bool selectTabViewItemAtIndex(int index);

signals:
    // The tab at `index` was selected (didSelectTabViewItem).
    void tabSelected(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool mayUserSelect(int index) const;

    const ControllerState &m_state;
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
