#include "app/ui/AppDelegate.h"

#include "media/Probe.h"

#include "base/Folders.h"
#include "base/Problem.h"
#include "base/OneShotTimer.h"
#include "base/ThreadHandoff.h"
#include "app/About.h"
#include "app/RememberedState.h"
#include "app/ui/DoubleSlider.h"
#include "app/ui/FileDrop.h"
#include "app/ui/MainWindow.h"
#include "job/ui/WindowUniqueProgress.h"
#include "media/ToolLocator.h"
#include "preview/ui/PreviewImageView.h"
#include "preview/ui/PreviewScrubber.h"
#include "preview/ui/ViewCutRange.h"
#include "settings/Presets.h"
#include "settings/ui/SettingControls.h"
#include "settings/ui/ToonTabView.h"
#include "settings/ui/ViewPresetsThumbnails.h"

#include <QAction>
#include <QFutureWatcher>
#include <QMenu>
#include <QtConcurrent/QtConcurrentRun>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unistd.h>

AppDelegate::AppDelegate(std::shared_ptr<Prompts> p, QObject *parent)
    : QObject(parent), prompts(std::move(p)), remembered(std::make_unique<RememberedState>())
{
    exitProcess = [](int status) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    };
    log = [](const QString &line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); };
    frameFetch = std::make_unique<LatestWork<FetchedFrame>>(this, LatestWork<FetchedFrame>::Overtaken::Drop,
                                                            [this](FetchedFrame f) { frameArrived(f); });
    startCheck = std::make_unique<LatestWork<StartCheck>>(this, LatestWork<StartCheck>::Overtaken::Drop,
                                                          [this](StartCheck check) { startCheckArrived(check); });
    videoProbe = std::make_unique<LatestWork<ProbedVideo>>(this, LatestWork<ProbedVideo>::Overtaken::Drop,
                                                           [this](ProbedVideo probed) { videoProbed(probed); });
    presetLooks = std::make_unique<LatestWork<PresetLook>>(this, LatestWork<PresetLook>::Overtaken::Drop,
                                                           [this](PresetLook look) { presetLookArrived(look); });
    watchConversionEngine();
}

AppDelegate::~AppDelegate() = default;

std::optional<int> AppDelegate::presetInUse() const
{
    if (!obj_Video)
        return std::nullopt;
    const qsizetype index = array_Presets.indexOf(obj_Video);
    if (index < 0)
        return std::nullopt;
    return int(index);
}

double AppDelegate::previewWidth() const { return viewPreview ? viewPreview->width() : 0.0; }

void AppDelegate::awakeFromNib(MainWindow *mainWindow)
{
    window = mainWindow;
    if (!mainWindow)
        return;
    // The window's controls, held by weak references.
    const MainWindow::Controls &c = mainWindow->controls();
    viewPreview = c.viewPreview;
    sliderPos = c.sliderPos;
    labelCurrentTime = c.labelCurrentTime;
    viewCutBar = c.viewCutBar;
    viewPresets = c.viewPresets;
    scrollViewPresets = c.scrollViewPresets;
    tabviewToonType = c.tabviewToonType;
    settingControls = c.settings;
    btnReset = c.btnReset;
    btnOpen = c.btnOpen;
    btnSave = c.btnSave;

    // Their actions.
    connect(btnOpen, &QPushButton::clicked, this, &AppDelegate::OnOpen);
    connect(btnSave, &QPushButton::clicked, this, &AppDelegate::OnSave);
    connect(btnReset, &QPushButton::clicked, this, &AppDelegate::OnReset);
    connectSettingControls(settingControls, this);
    connect(sliderPos, &DoubleSlider::moved, this, &AppDelegate::OnChangePos);
    // Live pictures while the position slider is dragged.
    scrubber = new PreviewScrubber(this, viewPreview);
    connect(sliderPos, &DoubleSlider::dragged, scrubber, &PreviewScrubber::scrubTo);
    connect(sliderPos, &QSlider::sliderReleased, scrubber, &PreviewScrubber::end);
    connect(viewCutBar, &View_Cut_Range::cutRangeChanged, this, &AppDelegate::OnChangeCutRange);
    connect(viewCutBar, &View_Cut_Range::startHandleReleased, this, &AppDelegate::Update_Crop_Menor);
    connect(viewCutBar, &View_Cut_Range::endHandleReleased, this, &AppDelegate::Update_Crop_Maior);
    connect(viewPresets, &View_Presets_Thumbnails::presetClicked, this, &AppDelegate::OnPresetClicked);
    connect(tabviewToonType, &ToonTabView::tabSelected, this,
            [this](int index) { didSelectTabViewItem(tabviewToonType, index); });
    connect(mainWindow, &MainWindow::closing, this, &AppDelegate::windowWillClose);
    connect(mainWindow, &MainWindow::stripScaleChanged, this, &AppDelegate::preparePresetStrip);

    const MainWindow::Menu &m = mainWindow->menu();
    connect(m.open, &QAction::triggered, this, &AppDelegate::OnMenuOpen);
    connect(m.save, &QAction::triggered, this, &AppDelegate::OnMenuSave);
    connect(m.quit, &QAction::triggered, this, &AppDelegate::OnMenuQuit);
    connect(m.appHomePage, &QAction::triggered, this, &AppDelegate::OnMenuAppHomePage);
    connect(m.companyHomePage, &QAction::triggered, this, &AppDelegate::OnMenuCompanyHomePage);
    connect(m.privacyPolicy, &QAction::triggered, this, &AppDelegate::OnMenuPrivacyPolicy);
    connect(m.supportTicket, &QAction::triggered, this, &AppDelegate::OnMenuSupportTicket);
    connect(m.about, &QAction::triggered, this, &AppDelegate::OnMenuAbout);
    connect(m.openRecent, &QMenu::aboutToShow, this, [this, menu = m.openRecent] { fillRecentMenu(menu); });
    // Open Recent is there from the start, with the files of earlier runs.
    fillRecentMenu(m.openRecent);
    // The opened file: named in the window, first in Open Recent.
    connect(this, &AppDelegate::videoOpened, mainWindow, &MainWindow::showFileName);
    connect(this, &AppDelegate::videoOpened, this, [this](const QString &path) { remembered->addRecentFile(path); });

    // A video dropped onto the window opens as if chosen with Open; queued, so
    // the drop has ended before the tool runs or an alert shows.
    connect(
        new FileDropTarget(mainWindow), &FileDropTarget::fileDropped, this,
        [this](const QString &path) { openVideo(path); }, Qt::QueuedConnection);
}

bool AppDelegate::applicationDidFinishLaunching()
{
    m_b_Saving = false;
    m_b_Cancel_Saving = false;
    obj_Video.reset();
    array_Presets = RecordList();
    Fill_Presets(array_Presets);

    const QString documents = userDocumentsFolder();
    s_Output_Folder = QDir(documents).filePath(QStringLiteral("Mirlonda"));
    s_Thumbnails_Folder = QDir(documents).filePath(QStringLiteral("MirlondaThumbnails"));
    // One instance per working folder: a second one would empty the folder
    // of a running conversion. It leaves the folders alone and ends.
    workingFolderLock = std::make_unique<WorkingFolderLock>(documents);
    const WorkingFolderLock::Outcome locked = workingFolderLock->acquire();
    if (locked == WorkingFolderLock::Outcome::HeldByAnother && handOverToRunningInstance
        && handOverToRunningInstance()) {
        workingFolderLock.reset();
        exitProcess(0);
        return false;
    }
    if (locked != WorkingFolderLock::Outcome::Acquired) {
        showErrorAlert(locked == WorkingFolderLock::Outcome::HeldByAnother
                           ? describe(alreadyRunning(s_Output_Folder, workingFolderLock->holderPid()))
                           : describe(workingFolderLock->failure()));
        workingFolderLock.reset();
        exitProcess(0);
        return false;
    }
    if (!ensureFolderExists(s_Output_Folder)) {
        showErrorAlert(tr("Error #0008. Application will exit."));
        exitProcess(0);
        return false;
    }
    if (!ensureFolderExists(s_Thumbnails_Folder)) {
        showErrorAlert(tr("Error #0009. Application will exit."));
        exitProcess(0);
        return false;
    }
    RemoveAllContentInFolder(s_Output_Folder);
    RemoveAllContentInFolder(s_Thumbnails_Folder);

    sffmpegPath = locateFfmpeg(QCoreApplication::applicationDirPath());
    f_Cut_Percent_Menor = 0.0f;
    f_Cut_Percent_Maior = 0.0f;
    Enable_Vintage_Controls(false);
    if (window) {
        window->setWindowTitle(QStringLiteral("Mirlonda"));
        window->show();
        window->raise();
        window->activateWindow();
    }
    return true;
}

void AppDelegate::RemoveAllContentInFolder(const QString &folder) { removeAllContentInFolder(folder, log); }

QSize AppDelegate::windowWillResize(QWidget *, QSize proposed)
{
    return QSize(std::max(proposed.width(), 800), std::max(proposed.height(), 600));
}

void AppDelegate::windowWillClose() { Terminate_App(); }
void AppDelegate::applicationWillTerminate() { Terminate_App(); }
// Ends the process at once, also during a conversion: its running tool is
// killed and its unfinished result removed first (the working files stay
// for the next start-up to empty).
void AppDelegate::Terminate_App()
{
    if (conversionEngine)
        conversionEngine->abandon();
    exitProcess(0);
}

void AppDelegate::openFromAnotherStart(const QString &path)
{
    if (window) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    }
    if (path.isEmpty())
        return;
    pendingOpenFromOutside = path;
    TimerPendingOpenRoutine();
}

void AppDelegate::TimerPendingOpenRoutine()
{
    if (pendingOpenFromOutside.isEmpty())
        return;
    // Not inside a panel's or an alert's own loop: the file waits until it closed.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != windowUniqueProgress.data()) {
        scheduleTimer(timerPendingOpen, 200, &AppDelegate::TimerPendingOpenRoutine);
        return;
    }
    const QString path = pendingOpenFromOutside;
    if (m_b_Saving) {
        const int chosen = prompts->alert(
            window, tr("Open another video?"),
            tr("\"%1\" was opened from outside while a video is being converted. Opening it stops the conversion; "
               "what it wrote so far is not kept.")
                .arg(QFileInfo(path).fileName()),
            {tr("Keep Converting"), tr("Stop and Open")});
        if (chosen != 1 || pendingOpenFromOutside != path) {
            if (pendingOpenFromOutside == path)
                pendingOpenFromOutside.clear();
            return;
        }
        CancelWatermarking();
        // The job ends between its steps; the file opens once it has.
        if (m_b_Saving) {
            scheduleTimer(timerPendingOpen, 200, &AppDelegate::TimerPendingOpenRoutine);
            return;
        }
    }
    pendingOpenFromOutside.clear();
    openVideo(path);
}

void AppDelegate::showFolder(const QString &folder)
{
    if (prompts->openUrl(QUrl::fromLocalFile(folder)))
        return;
    prompts->alert(window, tr("Error"),
                   tr("The folder could not be shown: no file manager is set up to open folders. The video is "
                      "there all the same."),
                   {tr("Close")}, QDir::toNativeSeparators(folder));
}

void AppDelegate::fillRecentMenu(QMenu *menu)
{
    menu->clear();
    const QStringList files = remembered->recentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString &path = files[i];
        QAction *item = menu->addAction(QStringLiteral("&%1 %2").arg((i + 1) % 10).arg(QFileInfo(path).fileName()));
        item->setToolTip(QDir::toNativeSeparators(path));
        item->setStatusTip(QDir::toNativeSeparators(path));
        connect(item, &QAction::triggered, this, [this, path] { openVideo(path); });
    }
    if (files.isEmpty())
        menu->addAction(tr("No recent videos"))->setEnabled(false);
    menu->addSeparator();
    QAction *clear = menu->addAction(tr("Clear the List"));
    clear->setEnabled(!files.isEmpty());
    connect(clear, &QAction::triggered, this, [this] { remembered->clearRecentFiles(); });
    menu->setEnabled(!m_b_Saving);
}

void AppDelegate::OnMenuAbout()
{
    // Asking the media tool its version is a run of its own: off the window's
    // thread. Its answer comes back under a lock of ours (see base/ThreadHandoff.h).
    struct Answer {
        std::mutex mutex;
        QString text;
    };
    const auto answer = std::make_shared<Answer>();
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, answer] {
        watcher->deleteLater();
        QString version;
        {
            const std::lock_guard<std::mutex> lock(answer->mutex);
            version = answer->text;
        }
        prompts->alert(window, tr("About Mirlonda"),
                       aboutText(QCoreApplication::applicationVersion().isEmpty()
                                     ? QStringLiteral(MIRLONDA_VERSION)
                                     : QCoreApplication::applicationVersion(),
                                 QString::fromLatin1(qVersion()), sffmpegPath, version),
                       {tr("Close")});
    });
    const QString tool = sffmpegPath;
    watcher->setFuture(runInPool([tool, answer] {
        const QString text =
            tool.isEmpty() ? QString() : runToolAndReadOutput(tool, {QStringLiteral("-version")}, 10000).output;
        const std::lock_guard<std::mutex> lock(answer->mutex);
        answer->text = text;
    }));
}

void AppDelegate::showErrorAlert(const QString &informative)
{
    prompts->alert(window, tr("Error"), informative, {tr("Close")});
}

bool AppDelegate::ensureFfmpegAvailable()
{
    if (sffmpegPath.isEmpty() || !QFileInfo(sffmpegPath).isExecutable())
        sffmpegPath = locateFfmpeg(QCoreApplication::applicationDirPath());
    if (sffmpegPath.isEmpty()) {
        showErrorAlert(describe({ProblemCode::FfmpegMissing, {}}));
        return false;
    }
    // Files are described by the ffprobe of the same build.
    if (ffprobeBeside(sffmpegPath).isEmpty()) {
        showErrorAlert(describe(
            {ProblemCode::FfprobeMissing, {QFileInfo(sffmpegPath).absoluteDir().filePath(QStringLiteral("ffprobe"))}}));
        return false;
    }
    return true;
}

void AppDelegate::scheduleTimer(QPointer<QTimer> &slot, int milliseconds, void (AppDelegate::*routine)())
{
    scheduleOneShot(slot, this, milliseconds, [this, routine] { (this->*routine)(); });
}

// ---- Menus ----
void AppDelegate::OnMenuOpen() { OnOpen(); }
void AppDelegate::OnMenuSave() { OnSave(); }
void AppDelegate::OnMenuQuit() { Terminate_App(); }

static const char kHomePage[] = "https://www.mirlonda.org/";
void AppDelegate::OnMenuAppHomePage() { prompts->openUrl(QUrl(QString::fromLatin1(kHomePage))); }
void AppDelegate::OnMenuCompanyHomePage() { prompts->openUrl(QUrl(QStringLiteral("https://www.mirlonda.org/about/"))); }
void AppDelegate::OnMenuPrivacyPolicy() { prompts->openUrl(QUrl(QStringLiteral("https://www.mirlonda.org/privacy/"))); }
void AppDelegate::OnMenuSupportTicket() { prompts->openUrl(QUrl(QStringLiteral("https://www.mirlonda.org/support/"))); }
