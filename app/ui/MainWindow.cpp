#include "app/ui/MainWindow.h"

#include "app/ui/BackgroundPanels.h"
#include "app/ui/ControllerState.h"
#include "app/ui/DoubleSlider.h"
#include "preview/ui/PreviewImageView.h"
#include "preview/ui/ViewCutRange.h"
#include "settings/ui/SettingControls.h"
#include "settings/ui/ToonTabView.h"
#include "settings/ui/ViewPresetsThumbnails.h"
#include "settings/EffectTypes.h"
#include "media/TimeText.h"
#include "settings/NodeImageInformation.h"
#include "settings/PresetStrip.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr QSize kMinimumSize(800, 600);
constexpr QSize kUsualSize(1180, 760);
// Room a window manager's frame and a panel usually take, when the window
// must be made smaller to fit.
constexpr QSize kFrameAllowance(16, 48);
} // namespace

MainWindow::MainWindow(const ControllerState *state) : m_state(state)
{
    setWindowTitle(QStringLiteral("Mirlonda"));
    setMinimumSize(kMinimumSize);
    const QScreen *s = screen();
    resize(s ? openingSize(s->availableGeometry().size(), kFrameAllowance) : kUsualSize);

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
    connect(&m_restripTimer, &QTimer::timeout, this, &MainWindow::stripScaleChanged);
    // The keyboard starts at Open, the first thing to do.
    m_controls.btnOpen->setFocus();
}

QSize MainWindow::openingSize(QSize available, QSize frameMargins)
{
    if (!available.isValid() || available.isEmpty())
        return kUsualSize;
    const QSize room = available - frameMargins;
    return kUsualSize.boundedTo(room).expandedTo(kMinimumSize);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_sized)
        return;
    m_sized = true;
    // Now that the window knows its screen (and its frame), it is made to fit
    // it, as far as the minimum allows.
    const QScreen *s = screen();
    if (!s)
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize fitted = openingSize(s->availableGeometry().size(), frame.isEmpty() ? kFrameAllowance : frame);
    if (width() > fitted.width() || height() > fitted.height())
        resize(size().boundedTo(fitted));
}

void MainWindow::showFileName(const QString &path)
{
    if (!m_controls.labelFileName)
        return;
    const QString name = QFileInfo(path).fileName();
    m_controls.labelFileName->setText(name);
    m_controls.labelFileName->setToolTip(QDir::toNativeSeparators(path));
    m_controls.labelFileName->setAccessibleName(tr("Opened video: %1").arg(name));
}

QWidget *MainWindow::buildPreviewSide()
{
    m_previewPanel = new View_BG_Preview(this);
    auto *side = new QVBoxLayout(m_previewPanel);
    side->setContentsMargins(12, 12, 12, 12);
    side->setSpacing(6);

    // The opened file's name, above the preview.
    auto *fileName = new QLabel(m_previewPanel);
    fileName->setObjectName(QStringLiteral("labelFileName"));
    fileName->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    fileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileName->setText(tr("No video opened"));
    m_controls.labelFileName = fileName;
    side->addWidget(fileName);

    // The preview and the trim bar share one column, so they are always equally wide.
    auto *preview = new PreviewImageView(*m_state, m_previewPanel);
    preview->setMinimumSize(320, 180);
    preview->setAccessibleName(tr("Preview"));
    preview->setAccessibleDescription(tr("The frame at the position, with the chosen look."));
    m_controls.viewPreview = preview;
    side->addWidget(preview, 1);

    auto *cutBar = new View_Cut_Range(*m_state, m_previewPanel);
    // As high as a handle's hit area is wide: at least 4 mm.
    cutBar->setFixedHeight(std::max(18, int(std::ceil(cutBar->hitWidth()))));
    cutBar->setWhatsThis(tr("Drag the red handles to choose the part of the video to keep. From the keyboard: "
                            "Space or Home/End picks a handle, Left and Right move it by a frame, Shift with "
                            "them (or Page Up/Down) by a second."));
    m_controls.viewCutBar = cutBar;
    side->addWidget(cutBar);

    auto *posRow = new QHBoxLayout;
    auto *sliderPos = new DoubleSlider(0.0, 100.0, 0.0, 0.1, m_previewPanel);
    sliderPos->setObjectName(QStringLiteral("sliderPos"));
    // Every position change extracts the exact frame with the media tool;
    // while the handle is dragged the scrubber shows the nearest keyframe,
    // and the exact frame is asked for once, when the handle is let go.
    sliderPos->setTracking(false);
    // Read out as the time it stands for.
    sliderPos->setShownUnits(1.0, [this](double percent) {
        const NodeImageInformation *record = m_state->currentRecord();
        const float seconds = record ? timeAtPercent(record->i_Duration_In_Seconds(), float(percent)) : 0.0f;
        return tr("%1 (%2 %)").arg(timecodeFromSeconds(seconds).text()).arg(percent, 0, 'f', 1);
    });
    m_controls.sliderPos = sliderPos;
    auto *time = new QLabel(QStringLiteral("00:00:00.000"), m_previewPanel);
    time->setObjectName(QStringLiteral("labelCurrentTime"));
    time->setStyleSheet(QStringLiteral("color: white; font-family: monospace;"));
    m_controls.labelCurrentTime = time;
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
    auto *strip = new View_Presets_Thumbnails(*m_state, scroll);
    strip->setToolTip(tr("Click a thumbnail to use that preset."));
    scroll->setWidget(strip);
    scroll->viewport()->setAutoFillBackground(false);
    strip->resize(strip->width(), int(kPresetStripHeight));
    m_controls.viewPresets = strip;
    m_controls.scrollViewPresets = scroll;
    side->addWidget(scroll);
    return m_previewPanel;
}

QWidget *MainWindow::buildControlsSide()
{
    m_controlsPanel = new View_BG_Controls(this);
    m_controlsPanel->setFixedWidth(kControlsWidth);
    // Its own palette (ColourPanel::paletteOn) keeps its texts readable on
    // its blue in any theme, and disabled controls (before a video is open)
    // muted but readable.
    auto *side = new QVBoxLayout(m_controlsPanel);
    side->setContentsMargins(10, 10, 10, 10);

    auto *buttons = new QHBoxLayout;
    auto *open = new QPushButton(tr("Open…"), m_controlsPanel);
    auto *save = new QPushButton(tr("Save…"), m_controlsPanel);
    open->setObjectName(QStringLiteral("btnOpen"));
    save->setObjectName(QStringLiteral("btnSave"));
    m_controls.btnOpen = open;
    m_controls.btnSave = save;
    buttons->addWidget(open);
    buttons->addWidget(save);
    side->addLayout(buttons);

    auto *tabs = new ToonTabView(*m_state, m_controlsPanel);
    m_controls.tabviewToonType = tabs;
    // One tab per effect type, with the settings of that type.
    for (const EffectTypeInfo &effect : kEffectTypes) {
        auto *page = new QWidget(tabs);
        auto *grid = new QGridLayout(page);
        addSettingRows(grid, page, m_controls.settings, effect.group);
        grid->setRowStretch(grid->rowCount(), 1);
        tabs->addEffectTab(page, effect);
    }
    side->addWidget(tabs, 0);

    auto *colours = new QGroupBox(tr("Colour adjustments"), m_controlsPanel);
    auto *grid = new QGridLayout(colours);
    addSettingRows(grid, colours, m_controls.settings, SettingGroup::Colour);
    // A tall window spreads the colour rows instead of leaving the lower
    // half of the column empty.
    side->addWidget(colours, 1);

    auto *reset = new QPushButton(tr("Reset"), m_controlsPanel);
    reset->setObjectName(QStringLiteral("btnReset"));
    m_controls.btnReset = reset;
    side->addWidget(reset);
    side->addStretch(0);
    return m_controlsPanel;
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    m_menu.open = file->addAction(tr("&Open…"));
    m_menu.open->setShortcut(QKeySequence::Open);
    m_menu.openRecent = file->addMenu(tr("Open &Recent"));
    m_menu.openRecent->setObjectName(QStringLiteral("menuOpenRecent"));
    m_menu.save = file->addAction(tr("&Save…"));
    m_menu.save->setShortcut(QKeySequence::Save);
    file->addSeparator();
    m_menu.quit = file->addAction(tr("&Quit"));
    m_menu.quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_menu.quit->setShortcutContext(Qt::ApplicationShortcut); // also from the progress window
    QMenu *help = menuBar()->addMenu(tr("&Help"));
    m_menu.appHomePage = help->addAction(tr("Mirlonda Home Page"));
    m_menu.companyHomePage = help->addAction(tr("Company Home Page"));
    m_menu.privacyPolicy = help->addAction(tr("Privacy Policy"));
    m_menu.supportTicket = help->addAction(tr("Support Request"));
    help->addSeparator();
    m_menu.about = help->addAction(tr("&About Mirlonda"));
    m_menu.about->setMenuRole(QAction::AboutRole);
}

void MainWindow::nameControls()
{
    const Controls &c = m_controls;
    c.sliderPos->setAccessibleName(tr("Position"));
    c.sliderPos->setAccessibleDescription(tr("Position in the video, in percent of its duration."));
    c.labelCurrentTime->setAccessibleName(tr("Time at the position"));
    c.viewCutBar->setAccessibleName(tr("Kept range"));
    c.viewCutBar->setAccessibleDescription(c.viewCutBar->whatsThis());
    c.scrollViewPresets->setAccessibleName(tr("Preset strip"));
    c.scrollViewPresets->horizontalScrollBar()->setAccessibleName(tr("Scroll the presets"));
    c.tabviewToonType->setAccessibleName(tr("Effect"));
    c.btnOpen->setAccessibleName(tr("Open a video"));
    c.btnSave->setAccessibleName(tr("Save the converted video"));
    c.btnReset->setAccessibleName(tr("Reset the settings"));
    c.btnReset->setAccessibleDescription(tr("Replaces the effect and colour settings with the standard ones."));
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
    const QSize allowed = event->size().expandedTo(minimumSize());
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
    QScrollArea *scroll = m_controls.scrollViewPresets;
    if (!scroll)
        return;
    const int strip = stripHeightFor(size.height());
    scroll->setFixedHeight(strip + scroll->horizontalScrollBar()->sizeHint().height());
    // The whole strip is shown larger; its thumbnails are rendered for that
    // scale with the next frame.
    View_Presets_Thumbnails *presets = m_controls.viewPresets;
    if (presets && presets->displayScale() != strip / kPresetStripHeight) {
        presets->setDisplayScale(strip / kPresetStripHeight);
        // Thumbnails sharp at the new scale, once the window has settled.
        const NodeImageInformation *record = m_state->currentRecord();
        if (record && !record->imgVideo().isNull())
            m_restripTimer.start();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closing();
}
