#pragma once

#include <QMainWindow>
#include <QTimer>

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

    // The controls column's width for a window width (it grows a little in
    // wide windows) and the preset strip's height for a window height.
    static int controlsWidthFor(int windowWidth);
    static int stripHeightFor(int windowHeight);
    static constexpr int kControlsWidth = 330;
    static constexpr int kControlsMaxWidth = 440;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMenus();
    QWidget *buildPreviewSide();
    QWidget *buildControlsSide();
    // Accessible names for every control, from their roles and row titles.
    void nameControls();
    void layoutForSize(QSize size);

    AppDelegate *m_app;
    View_BG_Preview *m_previewPanel = nullptr;
    View_BG_Controls *m_controlsPanel = nullptr;
    class QScrollArea *m_stripScroll = nullptr;
    QTimer m_restripTimer; // renders the strip again after its scale changed
};
