#include "job/ui/WindowUniqueProgress.h"

#include <QLabel>
#include <QProgressBar>

Window_Unique_Progress::Window_Unique_Progress(AppDelegate *app, QWidget *parent) : QDialog(parent), m_app(app) {}

void Window_Unique_Progress::OnCancel() {}

void Window_Unique_Progress::reject() { OnCancel(); }
