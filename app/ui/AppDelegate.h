#pragma once

#include "app/ui/ControllerState.h"
#include "app/ui/Prompts.h"
#include "base/LatestWork.h"
#include "job/ConversionEngine.h"
#include "media/ColourSpace.h"
#include "media/Probe.h"
#include "media/ToolRun.h"
#include "settings/NodeImageInformation.h"
#include "settings/ui/SettingControls.h"
#include "settings/ui/ToonTabView.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct MediaStreams;
class QCheckBox;
class QMenu;
class RememberedState;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QWidget;
class DoubleSlider;
class MainWindow;
class PreviewImageView;
class PreviewScrubber;
class View_Cut_Range;
class View_Presets_Thumbnails;
class Window_Unique_Progress;
class WorkingFolderLock;

// The application controller: owns all state for the life of the process.
// Its operations are spread over the subsystem folders (start-up and menus in
// app/, probing and tool runs in media/, presets and controls in settings/,
// opening and previewing in preview/, the conversion job in job/); each stays
// thin and calls the pure functions of the core library. The window and its
// views read it through its read face (ControllerState) and tell it what the
// user did through their signals.
class AppDelegate : public QObject, public ControllerState {
    Q_OBJECT
public:
    explicit AppDelegate(std::shared_ptr<Prompts> prompts = defaultPrompts(), QObject *parent = nullptr);
    ~AppDelegate() override;

    // ---- The read face of the views (app/ui/AppDelegate.cpp) ----
    const NodeImageInformation *currentRecord() const override { return obj_Video.get(); }
    int presetCount() const override { return int(array_Presets.size()); }
    const NodeImageInformation &preset(int index) const override { return *array_Presets[index]; }
    std::optional<int> presetInUse() const override;
    const QImage &presetStrip() const override { return imgPresetThumbnails; }
    QSizeF presetStripSizeInPoints() const override { return sizePresetThumbnailsImageStrip; }
    float cutStart() const override { return f_Cut_Percent_Menor; }
    float cutEnd() const override { return f_Cut_Percent_Maior; }
    double previewWidth() const override;
    bool saving() const override { return m_b_Saving; }

    // ---- Start-up, folders, shutdown (app/ui/AppDelegate.cpp) ----
    // Takes the window's controls and connects their actions.
    void awakeFromNib(MainWindow *mainWindow);
    // Runs the start-up sequence; false when it ended in an exit alert.
    bool applicationDidFinishLaunching();
    void RemoveAllContentInFolder(const QString &folder);
    static QSize windowWillResize(QWidget *window, QSize proposed);
    void windowWillClose();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    void applicationWillTerminate();
    void Terminate_App();
    // Shows the "Error" alert with one "Close" button.
    void showErrorAlert(const QString &informative);
    // True when the media tool is there; otherwise tells the user how to get it.
    bool ensureFfmpegAvailable();
    // Asked when another instance holds the working folders: true when it
    // took over this start (the file is handed to its window), so that this
    // one ends without an alert. Unset: the "already running" alert.
    std::function<bool()> handOverToRunningInstance;
    // Shows `folder` in the desktop's file manager; where none can, an alert
    // says so and names the folder, so the user can go there.
    void showFolder(const QString &folder);
    // Help > About: the version, the licences, the media tool found.
    void OnMenuAbout();
    // File > Open Recent: the list is made when the menu opens.
    void fillRecentMenu(QMenu *menu);

    // A later start of the program handed over `path` ("" for none): the
    // window comes to the front and opens it once no panel or alert is up;
    // while a conversion runs the user is asked first.
    void openFromAnotherStart(const QString &path);

    // ---- Menus (app/ui/AppDelegate.cpp) ----
    void OnMenuOpen();
    void OnMenuSave();
    void OnMenuQuit();
    void OnMenuAppHomePage();
    void OnMenuCompanyHomePage();
    void OnMenuPrivacyPolicy();
    void OnMenuSupportTicket();

    // ---- Media tool bridge (media/ui/AppDelegateMedia.cpp) ----
    ToolRunResult Run_ffmpeg_And_Read_Output(const QStringList &arguments);
    // Also returns what the description told, so that the caller can tell an
    // unreadable file (description.readable, description.error).
    MediaDescription Get_Duration(NodeImageInformation &record);
    void Get_FPS(NodeImageInformation &record);
    QImage Generate_Thumbnail(const QString &positionText);
    ToolRunResult Run_ffmpeg_And_Wait(const QStringList &arguments, std::uint64_t state);
    // The end of a watched run: the last run of a job closes the progress window.
    void terminatedHandler();

    // ---- Presets, reset, effect type, controls (settings/ui/AppDelegateSettings.cpp) ----
    void Apply_Preset_User_Choice(std::uint64_t n);
    void OnReset();
    void Apply_Reset();
    void Enable_Vintage_Controls(bool enable);
    bool shouldSelectTabViewItem(const QTabWidget *tabView, int index) const override;
    void didSelectTabViewItem(QTabWidget *tabView, int index);
    // Every slider and check box of the settings schema ends here: the
    // control's value goes into the current record, a slider's label shows
    // it, the preview redraws. The named handlers (OnChangeBrightness …
    // OnChangeEdgeStrength, OnChangeCheckGamma … OnChangeCheckLight) forward
    // to it; they and the control readers (sliderBrightness(),
    // labelBrightness(), checkGamma() …) are declared from the schema.
    void OnChangeSetting(RecordField field);
    MIRLONDA_SETTING_CONTROL_MEMBERS
    void TimerPresetThumbnailsRoutine();
    // A click on the strip (or Return on it) named preset `number`: logged,
    // then chosen when it names one.
    void OnPresetClicked(float number);

    // ---- Opening, preview, cut bar (preview/ui/AppDelegatePreview.cpp) ----
    void OnOpen();
    // Opens the video at `path` (the panel's choice, the command line or a
    // drop); false when it did not (a conversion runs, no media tool, or the
    // file cannot be read, which an alert has told). The tool's description
    // of the file is made on a worker; videoProbed() goes on from there, and
    // tells when the file is no video the tool can read.
    bool openVideo(const QString &path);
    struct ProbedVideo {
        QString path;
        MediaProbe probe;
        ColourPlan colour; // how the preview reads its colours
    };
    void videoProbed(const ProbedVideo &probed);
    // An opened file is still being described.
    bool openPending() const { return videoProbe && videoProbe->busy(); }
    void TimerSetInitialThumbnail();
    void OnChangePos();
    // Steps 9 on of a frame change: every preset's thumbnail of the current
    // frame, a new empty strip and the thumbnail chain from the first preset.
    // Also run when the strip's display scale changes.
    void preparePresetStrip();
    // The frame of a position change is being extracted (off the GUI thread).
    bool framePending() const { return frameFetch && frameFetch->busy(); }
    void Update_Crop_Menor();
    void Update_Crop_Maior();
    void TimerDragCropMenorRoutine();
    // The cut bar's handles moved: the new kept range, in percent.
    void OnChangeCutRange(float startPercent, float endPercent);
    void TimerDragCropMaiorRoutine();

    // ---- Conversion job (job/ui/AppDelegateJob.cpp) ----
    // The job runs in `conversionEngine`; these keep their names and forward.
    void OnSave();
    void TimerWatermarkVideoRoutineStep1();
    void TimerWatermarkVideoRoutineStep2();
    void TimerWatermarkVideoRoutineStep3();
    void TimerWatermarkVideoRoutineStep4();
    void TimerWatermarkVideoRoutineStep5();
    void TimerWatermarkVideoRoutineStep6();
    void TimerWatermarkVideoRoutineStep7();
    void TimerWatermarkVideoRoutineStep8();
    void CancelWatermarking();
    // The end of a job: the result checked and put in place, then "Success";
    // or, on any failure, the "Error" alert with `message`.
    void CompleteWatermarking();
    void FailWatermarking(const QString &message);
    void closeProgressWindow();
    // The progress window's Cancel: the first asks the job to stop at its
    // next step, a second stops it at once.
    void OnCancelRequested();
    // Connects the controller to its engine (at construction).
    void watchConversionEngine();
    // The engine's end of a job: flags cleared, window closed, the alert.
    void jobFinished(conversion::Outcome outcome, const QString &message);

    // Schedules a one-shot timer in `slot`, first stopping the one it holds.
    void scheduleTimer(QPointer<QTimer> &slot, int milliseconds, void (AppDelegate::*routine)());

    // ---- State ----
    std::shared_ptr<Prompts> prompts;
    // Ends the process; replaced in tests to record the exit instead.
    std::function<void(int)> exitProcess;
    // The recent files and the panels' last folders, kept between runs.
    std::unique_ptr<RememberedState> remembered;
    // Log lines ("oops: …", the tool's description, strip clicks).
    std::function<void(const QString &)> log;

    QPointer<MainWindow> window;
    QString s_Output_Folder;
    QString s_Thumbnails_Folder;
    std::unique_ptr<WorkingFolderLock> workingFolderLock; // held for the life of the process
    QString sffmpegPath;
    RecordPtr obj_Video;
    RecordList array_Presets;
    bool m_b_Saving = false;
    bool m_b_Cancel_Saving = false;
    float f_Cut_Percent_Menor = 0.0f;
    float f_Cut_Percent_Maior = 0.0f;

    // Controls of the main window (owned by the window).
    QPointer<PreviewImageView> viewPreview;
    QPointer<PreviewScrubber> scrubber; // live pictures while sliderPos is dragged
    QPointer<DoubleSlider> sliderPos;
    QPointer<QLabel> labelCurrentTime;
    QPointer<View_Cut_Range> viewCutBar;
    QPointer<View_Presets_Thumbnails> viewPresets;
    QPointer<QScrollArea> scrollViewPresets;
    QPointer<ToonTabView> tabviewToonType;
    SettingControls settingControls; // the sliders, value labels and check boxes of the settings
    QPointer<QPushButton> btnReset;
    QPointer<QPushButton> btnOpen, btnSave;

    // Work that must not hold up the window: the frame of a position, and
    // the look of a preset thumbnail, each made on a worker.
    struct FetchedFrame {
        QImage frame;
        QString videoPath;
        QImage thumbnail;   // the presets' scaled copy (see preparePresetStrip)
        double ratio = 1.0; // its pixels per point
    };
    // The extracted frame of a position change arrives: steps 7 on.
    void frameArrived(const FetchedFrame &fetched);
    // The presets' copy of a frame, fitted into the thumbnail box at `ratio`
    // pixels per point (safe on any thread), and the strip's ratio now.
    static QImage presetThumbnailOf(const QImage &frame, double ratio);
    double presetStripPixelRatio() const;
    struct ScaledFrame {
        qint64 frameKey = 0;
        double ratio = 0.0;
        QImage thumbnail;
    } m_scaledFrame;
    struct PresetLook {
        QImage look;
        std::uint64_t index = 0;
    };
    struct StartCheck {
        conversion::Job job;  // with what the checks found (sound, exact duration)
        QString problem;      // why the job cannot start, or empty
        QStringList logLines; // "oops: …" of the working folder's emptying
    };
    std::unique_ptr<LatestWork<StartCheck>> startCheck; // the checks before a job, on a worker
    std::shared_ptr<std::atomic<bool>> startCheckStop;  // set by a Cancel: the checks' tool ends
    void startCheckArrived(const StartCheck &check);
    std::unique_ptr<LatestWork<ProbedVideo>> videoProbe;
    std::unique_ptr<LatestWork<FetchedFrame>> frameFetch;
    std::unique_ptr<LatestWork<PresetLook>> presetLooks;
    void presetLookArrived(const PresetLook &look);

    // Preset strip.
    QImage imgPresetThumbnails;
    QSizeF sizePresetThumbnailsImageStrip;
    std::uint64_t u_Preset_Index = 0;

    // Timers (one pending step per slot).
    QPointer<QTimer> timerSetInitialThumbnail;
    QPointer<QTimer> timerCreatePresetThumbnails;
    QPointer<QTimer> timerDragCropMenor;
    QPointer<QTimer> timerDragCropMaior;

    // Conversion job: run by the engine. The job's named fields read its
    // state; only this controller can drive it (see conversion::ControllerKey).
    std::unique_ptr<ConversionEngine> conversionEngine = std::make_unique<ConversionEngine>();
    const conversion::JobState &jobState() const { return conversionEngine->state(); }
    // Whether the step's timer is pending.
    bool timerWatermarkVideoStep1() const { return jobState().pendingStep == 1; }
    bool timerWatermarkVideoStep2() const { return jobState().pendingStep == 2; }
    bool timerWatermarkVideoStep3() const { return jobState().pendingStep == 3; }
    bool timerWatermarkVideoStep4() const { return jobState().pendingStep == 4; }
    bool timerWatermarkVideoStep5() const { return jobState().pendingStep == 5; }
    bool timerWatermarkVideoStep6() const { return jobState().pendingStep == 6; }
    bool timerWatermarkVideoStep7() const { return jobState().pendingStep == 7; }
    bool timerWatermarkVideoStep8() const { return jobState().pendingStep == 8; }
    QStringList arrayImages() const { return jobState().frameNames; }
    QString s_Output_Folder_Final;
    QString s_Dest_Video_Path() const { return jobState().resultPath; }
    QString s_Dest_Video_Path_Before_Cut() const { return jobState().resultPathBeforeCut; }
    std::int64_t i_Current_Image_Index() const { return jobState().framesDone; }
    std::uint64_t u_Duration_Segment_in_Seconds() const { return jobState().segmentSeconds; }
    // The watched tool run: which one (see WatchedRun), and whether it has ended.
    std::uint64_t u_Type_Progress() const { return std::uint64_t(jobState().run); }
    bool terminated() const { return !jobState().toolRunning; }
    QPointer<Window_Unique_Progress> windowUniqueProgress; // released with deleteLater
    void setMainControlsEnabled(bool enabled);             // the main window's controls, off during a job

    // A file handed over by a later start, waiting for a panel or alert to close.
    QString pendingOpenFromOutside;
    QPointer<QTimer> timerPendingOpen;
    void TimerPendingOpenRoutine();

    // Media probing: the last description, so Get_FPS need not ask again.
    QString s_Last_Described_Path;
    MediaDescription lastMediaDescription;
    // How the video at `path` is read into RGB, as its conversion reads it
    // (asked of ffprobe once per video); none when that cannot be done here.
    ColourPlan previewColourPlan(const QString &path);
    // The plan of a video with `streams`; safe on any thread (it may ask
    // the tool which filters it has).
    static ColourPlan shownColourPlan(const MediaStreams &streams, const QString &ffmpegPath);
    QString s_Colour_Planned_Path;
    ColourPlan previewColour;

signals:
    // Emitted when a conversion job has ended, successfully or not.
    void jobEnded(bool success);
    // A video was opened and is the current record's.
    void videoOpened(const QString &path);
};
