#include "settings/ui/ToonTabView.h"

#include <QKeyEvent>

ToonTabView::ToonTabView(AppDelegate *app, QWidget *parent) : QTabWidget(parent), m_app(app) {}

QString ToonTabView::identifier(int index) const { return QString::number(index + 1); }

bool ToonTabView::selectTabViewItemAtIndex(int index)
{
    setCurrentIndex(index);
    return true;
}

void ToonTabView::keyPressEvent(QKeyEvent *event) { QTabWidget::keyPressEvent(event); }
