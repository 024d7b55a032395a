#include "app/ui/MainWindow.h"

#include "app/ui/AppDelegate.h"
#include "app/ui/BackgroundPanels.h"
#include "app/ui/DoubleSlider.h"
#include "preview/ui/PreviewImageView.h"
#include "preview/ui/ViewCutRange.h"
#include "settings/ui/SettingControls.h"
#include "settings/ui/ToonTabView.h"
#include "settings/ui/ViewPresetsThumbnails.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

MainWindow::MainWindow(AppDelegate *app) : m_app(app)
{
    setWindowTitle(QStringLiteral("Mirlonda"));
    const QSize minimum = AppDelegate::windowWillResize(this, QSize(0, 0));
    setMinimumSize(minimum);
    resize(1180, 760);

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildPreviewSide(), 1);
    layout->addWidget(buildControlsSide(), 0);
    setCentralWidget(central);
    buildMenus();
}

QWidget *MainWindow::buildPreviewSide()
{
    m_previewPanel = new View_BG_Preview(this);
    auto *side = new QVBoxLayout(m_previewPanel);
    side->setContentsMargins(12, 12, 12, 12);
    side->setSpacing(6);

    // The preview and the trim bar share one column, so they are always equally wide.
    auto *preview = new PreviewImageView(m_app, m_previewPanel);
    preview->setMinimumSize(320, 180);
    m_app->viewPreview = preview;
    side->addWidget(preview, 1);

    auto *cutBar = new View_Cut_Range(m_app, m_previewPanel);
    cutBar->setFixedHeight(18);
    cutBar->setToolTip(tr("Drag the red handles to choose the part of the video to keep."));
    m_app->viewCutBar = cutBar;
    side->addWidget(cutBar);

    auto *posRow = new QHBoxLayout;
    auto *sliderPos = new DoubleSlider(0.0, 100.0, 0.0, 0.1, m_previewPanel);
    sliderPos->setObjectName(QStringLiteral("sliderPos"));
    // Every position change extracts a frame with the media tool; while the
    // handle is dragged it is asked for once, when the handle is let go.
    sliderPos->setTracking(false);
    m_app->sliderPos = sliderPos;
    connect(sliderPos, &DoubleSlider::moved, m_app, &AppDelegate::OnChangePos);
    auto *time = new QLabel(QStringLiteral("00:00:00.000"), m_previewPanel);
    time->setObjectName(QStringLiteral("labelCurrentTime"));
    time->setStyleSheet(QStringLiteral("color: white; font-family: monospace;"));
    m_app->labelCurrentTime = time;
    posRow->addWidget(sliderPos, 1);
    posRow->addWidget(time);
    side->addLayout(posRow);

    auto *scroll = new QScrollArea(m_previewPanel);
    scroll->setFixedHeight(100 + 18);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(false);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *strip = new View_Presets_Thumbnails(m_app, scroll);
    strip->setToolTip(tr("Click a thumbnail to use that preset."));
    scroll->setWidget(strip);
    scroll->viewport()->setAutoFillBackground(false);
    m_app->viewPresets = strip;
    m_app->scrollViewPresets = scroll;
    side->addWidget(scroll);
    return m_previewPanel;
}

QWidget *MainWindow::buildControlsSide()
{
    m_controlsPanel = new View_BG_Controls(this);
    m_controlsPanel->setFixedWidth(330);
    auto *side = new QVBoxLayout(m_controlsPanel);
    side->setContentsMargins(10, 10, 10, 10);

    auto *buttons = new QHBoxLayout;
    auto *open = new QPushButton(tr("Open…"), m_controlsPanel);
    auto *save = new QPushButton(tr("Save…"), m_controlsPanel);
    open->setObjectName(QStringLiteral("btnOpen"));
    save->setObjectName(QStringLiteral("btnSave"));
    connect(open, &QPushButton::clicked, m_app, &AppDelegate::OnOpen);
    connect(save, &QPushButton::clicked, m_app, &AppDelegate::OnSave);
    m_app->btnOpen = open;
    m_app->btnSave = save;
    buttons->addWidget(open);
    buttons->addWidget(save);
    side->addLayout(buttons);

    auto *tabs = new ToonTabView(m_app, m_controlsPanel);
    m_app->tabviewToonType = tabs;
    const char *tabTitles[3] = {"Cartoon", "Toon", "Sketch"};
    const SettingGroup tabGroups[3] = {SettingGroup::Cartoon, SettingGroup::Toon, SettingGroup::Sketch};
    for (int i = 0; i < 3; ++i) {
        auto *page = new QWidget(tabs);
        auto *grid = new QGridLayout(page);
        addSettingRows(grid, page, m_app, tabGroups[i]);
        grid->setRowStretch(grid->rowCount(), 1);
        tabs->addTab(page, tr(tabTitles[i]));
    }
    side->addWidget(tabs);

    auto *colours = new QGroupBox(tr("Colour adjustments"), m_controlsPanel);
    auto *grid = new QGridLayout(colours);
    addSettingRows(grid, colours, m_app, SettingGroup::Colour);
    side->addWidget(colours);

    auto *reset = new QPushButton(tr("Reset"), m_controlsPanel);
    reset->setObjectName(QStringLiteral("btnReset"));
    connect(reset, &QPushButton::clicked, m_app, &AppDelegate::OnReset);
    m_app->btnReset = reset;
    side->addWidget(reset);
    side->addStretch(1);
    return m_controlsPanel;
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open…"), QKeySequence::Open, m_app, &AppDelegate::OnMenuOpen);
    file->addAction(tr("&Save…"), QKeySequence::Save, m_app, &AppDelegate::OnMenuSave);
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), m_app, &AppDelegate::OnMenuQuit);
    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("Mirlonda Home Page"), m_app, &AppDelegate::OnMenuAppHomePage);
    help->addAction(tr("Company Home Page"), m_app, &AppDelegate::OnMenuCompanyHomePage);
    help->addAction(tr("Privacy Policy"), m_app, &AppDelegate::OnMenuPrivacyPolicy);
    help->addAction(tr("Support Request"), m_app, &AppDelegate::OnMenuSupportTicket);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A window manager honours the minimum size; without one (or with one
    // that ignores size hints) the window is put back to the allowed size.
    const QSize allowed = AppDelegate::windowWillResize(this, event->size());
    if (allowed != event->size())
        QTimer::singleShot(0, this, [this, allowed] { resize(allowed); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    m_app->windowWillClose();
}
