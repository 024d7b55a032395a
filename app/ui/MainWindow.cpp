#include "app/ui/MainWindow.h"

#include "app/ui/AppDelegate.h"
#include "app/ui/BackgroundPanels.h"
#include "app/ui/DoubleSlider.h"
#include "preview/ui/PreviewImageView.h"
#include "preview/ui/PreviewScrubber.h"
#include "preview/ui/ViewCutRange.h"
#include "settings/ui/SettingControls.h"
#include "settings/ui/ToonTabView.h"
#include "settings/ui/ViewPresetsThumbnails.h"
#include "settings/EffectTypes.h"
#include "settings/PresetStrip.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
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
    nameControls();
    m_restripTimer.setSingleShot(true);
    m_restripTimer.setInterval(250);
    connect(&m_restripTimer, &QTimer::timeout, m_app, &AppDelegate::preparePresetStrip);
    // The keyboard starts at Open, the first thing to do.
    m_app->btnOpen->setFocus();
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
    preview->setAccessibleName(tr("Preview"));
    preview->setAccessibleDescription(tr("The frame at the position, with the chosen look."));
    m_app->viewPreview = preview;
    side->addWidget(preview, 1);

    auto *cutBar = new View_Cut_Range(m_app, m_previewPanel);
    cutBar->setFixedHeight(18);
    cutBar->setToolTip(tr("Drag the red handles to choose the part of the video to keep. From the keyboard: "
                          "Space or Home/End picks a handle, Left and Right move it."));
    m_app->viewCutBar = cutBar;
    side->addWidget(cutBar);

    auto *posRow = new QHBoxLayout;
    auto *sliderPos = new DoubleSlider(0.0, 100.0, 0.0, 0.1, m_previewPanel);
    sliderPos->setObjectName(QStringLiteral("sliderPos"));
    // Every position change extracts the exact frame with the media tool;
    // while the handle is dragged the scrubber shows the nearest keyframe,
    // and the exact frame is asked for once, when the handle is let go.
    sliderPos->setTracking(false);
    m_app->sliderPos = sliderPos;
    auto *scrubber = new PreviewScrubber(m_app, preview);
    m_app->scrubber = scrubber;
    connect(sliderPos, &DoubleSlider::dragged, scrubber, &PreviewScrubber::scrubTo);
    connect(sliderPos, &QSlider::sliderReleased, scrubber, &PreviewScrubber::end);
    connect(sliderPos, &DoubleSlider::moved, m_app, &AppDelegate::OnChangePos);
    auto *time = new QLabel(QStringLiteral("00:00:00.000"), m_previewPanel);
    time->setObjectName(QStringLiteral("labelCurrentTime"));
    time->setStyleSheet(QStringLiteral("color: white; font-family: monospace;"));
    m_app->labelCurrentTime = time;
    posRow->addWidget(sliderPos, 1);
    posRow->addWidget(time);
    side->addLayout(posRow);

    auto *scroll = new QScrollArea(m_previewPanel);
    scroll->setFixedHeight(int(kPresetStripHeight) + scroll->horizontalScrollBar()->sizeHint().height());
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(false);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *strip = new View_Presets_Thumbnails(m_app, scroll);
    strip->setToolTip(tr("Click a thumbnail to use that preset."));
    scroll->setWidget(strip);
    scroll->viewport()->setAutoFillBackground(false);
    strip->resize(strip->width(), int(kPresetStripHeight));
    m_app->viewPresets = strip;
    m_app->scrollViewPresets = scroll;
    m_stripScroll = scroll;
    side->addWidget(scroll);
    return m_previewPanel;
}

QWidget *MainWindow::buildControlsSide()
{
    m_controlsPanel = new View_BG_Controls(this);
    m_controlsPanel->setFixedWidth(kControlsWidth);
    // Disabled controls (before a video is open) must look it on the panel's
    // blue: their grooves, handles and texts are drawn in muted greys.
    QPalette palette = m_controlsPanel->palette();
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(150, 160, 170));
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(170, 185, 195));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(70, 90, 105));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(70, 90, 105));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(70, 90, 105));
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(170, 185, 195));
    m_controlsPanel->setPalette(palette);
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
    // One tab per effect type, at index u_Type - 1.
    for (const EffectTypeInfo &effect : kEffectTypes) {
        auto *page = new QWidget(tabs);
        auto *grid = new QGridLayout(page);
        addSettingRows(grid, page, m_app, effect.group);
        grid->setRowStretch(grid->rowCount(), 1);
        tabs->addTab(page, QCoreApplication::translate("Settings", effect.title));
    }
    side->addWidget(tabs, 0);

    auto *colours = new QGroupBox(tr("Colour adjustments"), m_controlsPanel);
    auto *grid = new QGridLayout(colours);
    addSettingRows(grid, colours, m_app, SettingGroup::Colour);
    // A tall window spreads the colour rows instead of leaving the lower
    // half of the column empty.
    side->addWidget(colours, 1);

    auto *reset = new QPushButton(tr("Reset"), m_controlsPanel);
    reset->setObjectName(QStringLiteral("btnReset"));
    connect(reset, &QPushButton::clicked, m_app, &AppDelegate::OnReset);
    m_app->btnReset = reset;
    side->addWidget(reset);
    side->addStretch(0);
    return m_controlsPanel;
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open…"), QKeySequence::Open, m_app, &AppDelegate::OnMenuOpen);
    file->addAction(tr("&Save…"), QKeySequence::Save, m_app, &AppDelegate::OnMenuSave);
    file->addSeparator();
    QAction *quit = file->addAction(tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), m_app, &AppDelegate::OnMenuQuit);
    quit->setShortcutContext(Qt::ApplicationShortcut); // also from the progress window
    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("Mirlonda Home Page"), m_app, &AppDelegate::OnMenuAppHomePage);
    help->addAction(tr("Company Home Page"), m_app, &AppDelegate::OnMenuCompanyHomePage);
    help->addAction(tr("Privacy Policy"), m_app, &AppDelegate::OnMenuPrivacyPolicy);
    help->addAction(tr("Support Request"), m_app, &AppDelegate::OnMenuSupportTicket);
}

void MainWindow::nameControls()
{
    m_app->sliderPos->setAccessibleName(tr("Position"));
    m_app->sliderPos->setAccessibleDescription(tr("Position in the video, in percent of its duration."));
    m_app->labelCurrentTime->setAccessibleName(tr("Time at the position"));
    m_app->viewCutBar->setAccessibleName(tr("Kept range"));
    m_app->viewCutBar->setAccessibleDescription(m_app->viewCutBar->toolTip());
    m_app->scrollViewPresets->setAccessibleName(tr("Preset strip"));
    m_app->scrollViewPresets->horizontalScrollBar()->setAccessibleName(tr("Scroll the presets"));
    m_app->tabviewToonType->setAccessibleName(tr("Effect"));
    m_app->btnOpen->setAccessibleName(tr("Open a video"));
    m_app->btnSave->setAccessibleName(tr("Save the converted video"));
    m_app->btnReset->setAccessibleName(tr("Reset the settings"));
    m_app->btnReset->setAccessibleDescription(tr("Replaces the effect and colour settings with the standard ones."));
    // The adjustment rows: each slider is named after its row, and its value
    // label and check box after the slider.
    for (DoubleSlider *slider : m_controlsPanel->findChildren<DoubleSlider *>()) {
        // Each slider carries its row's title as its accessible name.
        const QString title = slider->accessibleName().isEmpty() ? slider->objectName() : slider->accessibleName();
        slider->setAccessibleName(title);
        QWidget *parent = slider->parentWidget();
        auto *grid = parent ? qobject_cast<QGridLayout *>(parent->layout()) : nullptr;
        const int at = grid ? grid->indexOf(slider) : -1;
        if (at < 0)
            continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
        // A disabled row looks disabled as a whole: its title and value
        // label follow the slider.
        auto follow = [slider](QWidget *buddy) {
            buddy->setEnabled(slider->isEnabled());
            connect(slider, &DoubleSlider::enabledChanged, buddy, &QWidget::setEnabled);
        };
        if (QLayoutItem *item = grid->itemAtPosition(row, column + 1); item && item->widget()) {
            item->widget()->setAccessibleName(tr("%1 value").arg(title));
            follow(item->widget());
        }
        if (QLayoutItem *item = grid->itemAtPosition(row, column - 1); item && item->widget()) {
            if (auto *check = qobject_cast<QCheckBox *>(item->widget())) {
                check->setAccessibleName(tr("%1 on").arg(title));
                check->setAccessibleDescription(tr("Switches the %1 adjustment on or off.").arg(title));
            } else {
                follow(item->widget());
            }
        }
    }
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutForSize(event->size());
    // A window manager honours the minimum size; without one (or with one
    // that ignores size hints) the window is put back to the allowed size.
    const QSize allowed = AppDelegate::windowWillResize(this, event->size());
    if (allowed != event->size())
        QTimer::singleShot(0, this, [this, allowed] { resize(allowed); });
}

int MainWindow::controlsWidthFor(int windowWidth)
{
    return std::clamp(windowWidth * 24 / 100, kControlsWidth, kControlsMaxWidth);
}

int MainWindow::stripHeightFor(int windowHeight)
{
    // The strip keeps its 100 points up to a window of the usual height, then
    // grows with it, up to 1.6 times its size.
    const int grown = int(kPresetStripHeight) + (windowHeight - 800) / 4;
    return std::clamp(grown, int(kPresetStripHeight), int(kPresetStripHeight * 1.6));
}

void MainWindow::layoutForSize(QSize size)
{
    if (m_controlsPanel)
        m_controlsPanel->setFixedWidth(controlsWidthFor(size.width()));
    if (!m_stripScroll)
        return;
    const int strip = stripHeightFor(size.height());
    m_stripScroll->setFixedHeight(strip + m_stripScroll->horizontalScrollBar()->sizeHint().height());
    // The whole strip is shown larger; its thumbnails are rendered for that
    // scale with the next frame.
    if (m_app->viewPresets && m_app->viewPresets->displayScale() != strip / kPresetStripHeight) {
        m_app->viewPresets->setDisplayScale(strip / kPresetStripHeight);
        // Thumbnails sharp at the new scale, once the window has settled.
        if (m_app->obj_Video && !m_app->obj_Video->imgVideo().isNull())
            m_restripTimer.start();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    m_app->windowWillClose();
}
