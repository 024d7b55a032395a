/*
 * A tab widget whose user selections need the controller's consent. Clicks, arrow keys, the wheel
 * and Ctrl+Tab all ask through mayUserSelect, while a direct setCurrentIndex by the program does
 * not ask. Either way a change of tab comes out as tabSelected. Each tab carries its effect type
 * as tab data, from which its identifier is made.
 */
#include "settings/ui/ToonTabView.h"

#include "app/ui/ControllerState.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cstdlib>

ToonTabView::ToonTabView(const ControllerState &state, QWidget *parent) : QTabWidget(parent), m_state(state)
{
    // QTabWidget requires its tab bar to be replaced before the first tab is added.
    setTabBar(new ToonTabBar(this));
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        // The index is -1 when no tab is left, which is not a selection.
        if (index >= 0)
            emit tabSelected(index);
    });
}

void ToonTabView::addEffectTab(QWidget *page, const EffectTypeInfo &effect)
{
    const int index = addTab(page, QCoreApplication::translate("Settings", effect.title));
    tabBar()->setTabData(index, QVariant::fromValue(quint64(effect.type)));
}

std::optional<EffectType> ToonTabView::effectTypeAt(int index) const
{
    if (index < 0 || index >= count())
        return std::nullopt;
    // The stored number is looked up in the effect table, so one without an entry gives no type.
    const EffectTypeInfo *effect = effectTypeInfo(tabBar()->tabData(index).toULongLong());
    if (!effect)
        return std::nullopt;
    return effect->type;
}

int ToonTabView::indexOfEffect(std::uint64_t type) const
{
    for (int i = 0; i < count(); ++i)
        if (effectTypeAt(i) == EffectType(type))
            return i;
    return -1;
}

QString ToonTabView::identifier(int index) const
{
    const std::optional<EffectType> type = effectTypeAt(index);
    return type ? QString::number(quint64(*type)) : QString();
}

bool ToonTabView::mayUserSelect(int index) const { return m_state.shouldSelectTabViewItem(this, index); }

bool ToonTabView::selectTabViewItemAtIndex(int index)
{
    if (index < 0 || index >= count())
        return false;
    // The current tab needs no consent, so selecting it again succeeds even if the controller
    // would now refuse it.
    if (index != currentIndex() && !mayUserSelect(index))
        return false;
    setCurrentIndex(index);
    return true;
}

void ToonTabView::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab and Ctrl+Shift+Tab cycle through the tabs.
    const bool next = event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ControlModifier);
    // Qt reports Shift+Tab as the separate key Backtab.
    const bool previous = event->key() == Qt::Key_Backtab && (event->modifiers() & Qt::ControlModifier);
    if (!(next || previous) || count() < 2) {
        QTabWidget::keyPressEvent(event);
        return;
    }
    // Going back adds count() - 1 instead of subtracting 1, which keeps the sum from turning
    // negative: with 3 tabs, back from 0 gives 2 % 3 = 2, and forward from 2 gives 3 % 3 = 0.
    const int target = (currentIndex() + (next ? 1 : count() - 1)) % count();
    selectTabViewItemAtIndex(target);
    event->accept();
}

ToonTabBar::ToonTabBar(ToonTabView *view) : QTabBar(view), m_view(view) {}

void ToonTabBar::mousePressEvent(QMouseEvent *event)
{
    const int index = tabAt(event->position().toPoint());
    // A refused press stops here, because QTabBar would otherwise select the tab itself.
    if (event->button() == Qt::LeftButton && index >= 0 && index != currentIndex() && !m_view->mayUserSelect(index)) {
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}

void ToonTabBar::keyPressEvent(QKeyEvent *event)
{
    int offset = 0;
    // In a right-to-left layout the tabs run the other way, so Left moves to the next index.
    if (event->key() == Qt::Key_Left)
        offset = isRightToLeft() ? 1 : -1;
    else if (event->key() == Qt::Key_Right)
        offset = isRightToLeft() ? -1 : 1;
    if (offset == 0) {
        QTabBar::keyPressEvent(event);
        return;
    }
    const int target = currentIndex() + offset;
    if (target >= 0 && target < count())
        m_view->selectTabViewItemAtIndex(target);
    event->accept();
}

void ToonTabBar::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // The larger axis decides, and a tie goes to the vertical one. A delta of (0, 120) moves one
    // tab back, however large the turn, and there is no wrap at the ends.
    const int d = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    if (d != 0) {
        const int target = currentIndex() + (d > 0 ? -1 : 1);
        if (target >= 0 && target < count())
            m_view->selectTabViewItemAtIndex(target);
    }
    event->accept();
}
