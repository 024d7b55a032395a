#pragma once

#include "settings/ui/SettingControls.h"

#include <QMainWindow>
#include <QTimer>

class ControllerState;
class DoubleSlider;
class PreviewImageView;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class ToonTabView;
class View_BG_Controls;
class View_BG_Preview;
class View_Cut_Range;
class View_Presets_Thumbnails;

// The one main window: the file's name, the preview with position slider and
// time label, the trim bar and the preset strip on the left; the effect tabs,
// the colour adjustments, Reset, Open and Save on the right. It reads the
// controller through its read face and knows nothing else of it: the
// controller takes the window's controls and connects their actions when the
// layout has been loaded (AppDelegate::awakeFromNib).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const ControllerState *state);

    View_BG_Preview *previewPanel() const { return m_previewPanel; }
    View_BG_Controls *controlsPanel() const { return m_controlsPanel; }

    // The controls, as the controller names them.
    struct Controls {
        PreviewImageView *viewPreview = nullptr;
        DoubleSlider *sliderPos = nullptr;
        QLabel *labelCurrentTime = nullptr;
        QLabel *labelFileName = nullptr;
        View_Cut_Range *viewCutBar = nullptr;
        View_Presets_Thumbnails *viewPresets = nullptr;
        QScrollArea *scrollViewPresets = nullptr;
        ToonTabView *tabviewToonType = nullptr;
        QPushButton *btnReset = nullptr, *btnOpen = nullptr, *btnSave = nullptr;
        SettingControls settings;
    };
    const Controls &controls() const { return m_controls; }

    // The menu commands.
    struct Menu {
        QAction *open = nullptr, *save = nullptr, *quit = nullptr;
        QMenu *openRecent = nullptr;
        QAction *appHomePage = nullptr, *companyHomePage = nullptr, *privacyPolicy = nullptr, *supportTicket = nullptr,
                *about = nullptr;
    };
    const Menu &menu() const { return m_menu; }

    // Shows the opened file's name above the preview (the title stays
    // "Mirlonda").
    void showFileName(const QString &path);

    // The size the window opens at: the usual 1180 × 760, made smaller to fit
    // the screen's `available` room (in logical pixels, frame included), but
    // never below the 800 × 600 minimum.
    static QSize openingSize(QSize available, QSize frameMargins = QSize());

    // The controls column's width for a window width (it grows a little in
    // wide windows) and the preset strip's height for a window height.
    static int controlsWidthFor(int windowWidth);
    static int stripHeightFor(int windowHeight);
    static constexpr int kControlsWidth = 330;
    static constexpr int kControlsMaxWidth = 440;

signals:
    // The window is closing (windowWillClose).
    void closing();
    // The strip is shown at a new scale: its thumbnails are to be rendered
    // again for it, once the window has settled.
    void stripScaleChanged();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildMenus();
    QWidget *buildPreviewSide();
    QWidget *buildControlsSide();
    // Accessible names for every control, from their roles and row titles.
    void nameControls();
    void layoutForSize(QSize size);

    const ControllerState *m_state;
    Controls m_controls;
    Menu m_menu;
    View_BG_Preview *m_previewPanel = nullptr;
    View_BG_Controls *m_controlsPanel = nullptr;
    QTimer m_restripTimer; // renders the strip again after its scale changed
    bool m_sized = false;  // the opening size has been fitted to the screen
};
