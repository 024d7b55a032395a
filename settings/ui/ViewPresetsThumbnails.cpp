#include "settings/ui/ViewPresetsThumbnails.h"

View_Presets_Thumbnails::View_Presets_Thumbnails(AppDelegate *app, QWidget *parent) : QWidget(parent), m_app(app) {}

void View_Presets_Thumbnails::paintEvent(QPaintEvent *) {}

void View_Presets_Thumbnails::mousePressEvent(QMouseEvent *) {}
