#pragma once

#include <QMainWindow>

class AppDelegate;
class View_BG_Controls;
class View_BG_Preview;

// The one main window: preview with position slider and time label, the trim
// bar and the preset strip on the left; the effect tabs, the colour
// adjustments, Reset, Open and Save on the right.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppDelegate *app);

    View_BG_Preview *previewPanel() const { return m_previewPanel; }
    View_BG_Controls *controlsPanel() const { return m_controlsPanel; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMenus();
    QWidget *buildPreviewSide();
    QWidget *buildControlsSide();

    AppDelegate *m_app;
    View_BG_Preview *m_previewPanel = nullptr;
    View_BG_Controls *m_controlsPanel = nullptr;
};
