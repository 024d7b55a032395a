#include "app/ui/AppDelegate.h"
#include "base/PrivateFolder.h"
#include "app/ui/MainWindow.h"
#include "effects/FrameEffectChain.h"
#include "effects/TemporalSteadying.h"
#include "job/ConversionEngine.h"
#include "job/ConversionJob.h"
#include "job/FramePipeline.h"
#include "job/ui/WindowUniqueProgress.h"
#include "media/Probe.h"
#include "media/SourceFile.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <optional>
#include <unistd.h>

namespace {

// Serves the event loop until `condition` holds, at most `milliseconds`.
bool waitFor(const std::function<bool()> &condition, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < milliseconds)
        QTest::qWait(5);
    return condition();
}

// A started controller with its window, answers scripted, and a recorder of
// the job's end.
struct Converter {
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    AppDelegate app{prompts};
    MainWindow window{&app};
    QList<bool> ended; // the outcome of every job that ended
    QTimer hook;

    Converter()
    {
        QObject::connect(&app, &AppDelegate::jobEnded, [this](bool success) { ended.append(success); });
        app.exitProcess = [](int) {};
        app.log = [](const QString &) {};
        app.awakeFromNib(&window);
        app.applicationDidFinishLaunching();
    }

    // Makes `path` the current video the way opening does: probed, with the
    // whole range kept.
    void open(const QString &path)
    {
        auto record = std::make_shared<NodeImageInformation>();
        record->setSPath(path);
        storeProbe(*record, probeMedia(app.sffmpegPath, path));
        app.obj_Video = record;
        app.f_Cut_Percent_Menor = 0.0f;
        app.f_Cut_Percent_Maior = 100.0f;
    }

    // Presses Save, answers the folder panel and waits for the checks
    // before the first step (they run on a worker); true when a job started.
    bool save(const QString &folder)
    {
        prompts->folderAnswers.push_back(folder);
        app.OnSave();
        waitForChecks();
        return app.m_b_Saving;
    }
    bool waitForChecks(int milliseconds = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (app.startCheck->busy() && clock.elapsed() < milliseconds)
            QTest::qWait(5);
        return !app.startCheck->busy();
    }

    // The job's outcome once it has ended; nothing when it did not end in time.
    std::optional<bool> waitForEnd(int milliseconds = 90000)
    {
        if (ended.isEmpty()) {
            QEventLoop loop;
            QTimer timeout;
            timeout.setSingleShot(true);
            QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
            QObject::connect(&app, &AppDelegate::jobEnded, &loop, &QEventLoop::quit);
            timeout.start(milliseconds);
            loop.exec();
        }
        if (ended.isEmpty())
            return std::nullopt;
        return ended.first();
    }

    // Runs `action` once, at the first moment `condition` holds while the
    // event loop runs (also inside a tool run, which serves timers).
    void when(std::function<bool()> condition, std::function<void()> action)
    {
        hook.setInterval(1);
        QObject::disconnect(&hook, nullptr, nullptr, nullptr);
        QObject::connect(&hook, &QTimer::timeout, [this, condition, action] {
            if (condition()) {
                hook.stop();
                action();
            }
        });
        hook.start();
    }

    void pressCancel()
    {
        ASSERT_TRUE(app.windowUniqueProgress);
        app.windowUniqueProgress->btnCancel->click();
    }

    QStringList workFiles(const QString &pattern) const
    {
        return QDir(app.s_Output_Folder).entryList({pattern}, QDir::Files);
    }
};


QMap<QString, QString> probe(const QString &file, const QString &entries, const QString &streams)
{
    QMap<QString, QString> map;
    for (const QString &line : testenv::probeEntries(file, entries, streams).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            map.insert(line.left(eq), line.mid(eq + 1).trimmed());
    }
    return map;
}

// Frame `index` (from 0) of a video as an image.
QImage frameAt(const QString &video, int index)
{
    const QString png = testenv::freshFolder(QStringLiteral("frame")) + QStringLiteral("/f.png");
    int status = 0;
    testenv::runProgram(testenv::ffmpeg(),
                        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                         video, QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(index),
                         QStringLiteral("-frames:v"), QStringLiteral("1"), png},
                        &status);
    return QImage(png);
}

// A variable-rate clip with sound: one second at 30 frames a second, then
// 30 more frames at 15 a second (2.97 s in all; it declares 20.22 fps).
QString variableRateClip()
{
    const QString path = testenv::home() + QStringLiteral("/clips/variable-rate.mp4");
    if (QFileInfo(path).size() > 0)
        return path;
    QDir().mkpath(QFileInfo(path).path());
    int status = 0;
    testenv::runProgram(testenv::ffmpeg(),
                        {"-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=2",
                         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2", "-vf",
                         "setpts='if(lt(N,30),N/30,1+(N-30)/15)/TB'", "-fps_mode", "vfr", "-c:v", "libx264", "-preset",
                         "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path},
                        &status);
    EXPECT_EQ(status, 0);
    return path;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only the result (and what the test put there) in the chosen folder: no
// unfinished result under a temporary name.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct ConvertCase {
    const char *name;
    std::function<QString()> clip;
    double fps;
    bool sound;
    float start, end;         // the kept range, percent
    double keptSeconds;       // the expected duration of the result
    int width, height;        // the expected dimensions of the result
    int sourceFirstFrame;     // the source frame that starts the result
    std::uint64_t effect = EffectCartoon;
};

void PrintTo(const ConvertCase &c, std::ostream *os) { *os << c.name; }

class JobConverts : public ::testing::TestWithParam<ConvertCase> {};

} // namespace

TEST_P(JobConverts, WritesAPlayableMp4OfTheKeptRange)
{
    const ConvertCase &c = GetParam();
    const QString source = c.clip();
    Converter t;
    t.open(source);
    t.app.f_Cut_Percent_Menor = c.start;
    t.app.f_Cut_Percent_Maior = c.end;
    t.app.obj_Video->setU_Type(c.effect);
    const QString folder = testenv::freshFolder(QStringLiteral("out"));
    const QString result = folder + QLatin1Char('/') + QFileInfo(source).completeBaseName() + QStringLiteral(".mp4");
    writeFile(result, "an earlier result"); // replaced by the new one
    writeFile(t.app.s_Output_Folder + QStringLiteral("/w_output_99999999.jpg"), "left by an earlier job");
    t.prompts->alertAnswers.push_back(0); // "Open Output Folder"

    ASSERT_TRUE(t.save(folder));
    ASSERT_TRUE(t.app.windowUniqueProgress);
    EXPECT_TRUE(t.app.windowUniqueProgress->isVisible());
    // It leaves the main window's menus (Quit) usable, with its controls off.
    EXPECT_EQ(t.app.windowUniqueProgress->windowModality(), Qt::NonModal);
    EXPECT_FALSE(t.window.centralWidget()->isEnabled());
    const std::optional<bool> ended = t.waitForEnd();
    for (const auto &a : std::as_const(t.prompts->alerts))
        if (ended != std::optional<bool>(true))
            ADD_FAILURE() << a.informative.toStdString();
    ASSERT_EQ(ended, std::optional<bool>(true));

    ASSERT_EQ(t.prompts->alerts.size(), 1);
    EXPECT_EQ(t.prompts->alerts[0].message, QStringLiteral("Success"));
    EXPECT_EQ(t.prompts->alerts[0].informative, QStringLiteral("Video was converted successfully."));
    EXPECT_EQ(t.prompts->alerts[0].buttons, (QStringList{"Open Output Folder", "Close"}));
    EXPECT_EQ(t.prompts->openedUrls, (QList<QUrl>{QUrl::fromLocalFile(folder)}));
    EXPECT_FALSE(t.app.m_b_Saving);
    EXPECT_FALSE(t.app.m_b_Cancel_Saving);
    EXPECT_FALSE(t.app.windowUniqueProgress);
    EXPECT_EQ(t.app.s_Dest_Video_Path(), result);
    EXPECT_EQ(folderEntries(folder), QStringList{QFileInfo(result).fileName()});
    EXPECT_TRUE(t.workFiles(QStringLiteral("w_output_99999999.jpg")).isEmpty());
    EXPECT_EQ(QFileInfo::exists(t.app.s_Output_Folder + QStringLiteral("/output.mp4")),
              !(c.start == 0.0f && c.end == 100.0f));

    const double frame = 1.0 / c.fps;
    const auto video = probe(result, QStringLiteral("stream=codec_name,width,height,pix_fmt,start_time,duration"),
                             QStringLiteral("v"));
    EXPECT_EQ(video.value("codec_name"), QStringLiteral("h264"));
    EXPECT_EQ(video.value("pix_fmt"), QStringLiteral("yuv420p"));
    EXPECT_EQ(video.value("width").toInt(), c.width);
    EXPECT_EQ(video.value("height").toInt(), c.height);
    const double videoSeconds = video.value("duration").toDouble();
    EXPECT_NEAR(videoSeconds, c.keptSeconds, frame + 1e-3);

    const auto audio = probe(result, QStringLiteral("stream=codec_name,start_time,duration"), QStringLiteral("a"));
    if (c.sound) {
        EXPECT_EQ(audio.value("codec_name"), QStringLiteral("aac"));
        // In sync: the sound starts with the picture and lasts as long, give
        // or take a frame and one packet of the sound encoder.
        EXPECT_NEAR(audio.value("start_time").toDouble(), video.value("start_time").toDouble(), frame);
        EXPECT_NEAR(audio.value("duration").toDouble(), videoSeconds, frame + 1024.0 / 44100.0);
    } else {
        EXPECT_TRUE(audio.isEmpty());
    }

    // A frame of the result is the effect chain's picture of the frame the
    // job took from the source, within the error of the lossy encodes, and
    // closer to it than the result's neighbouring frames are.
    const int k = 5;
    const QString extracted =
        t.app.s_Output_Folder + QStringLiteral("/output_%1.jpg").arg(c.sourceFirstFrame + k + 1, 8, 10, QLatin1Char('0'));
    // The job steadies each frame by the ones before it, as a render does.
    std::vector<QImage> before;
    for (int b = 1; b <= effects::kSteadyingFrames; ++b)
        before.push_back(QImage(t.app.s_Output_Folder
                                + QStringLiteral("/output_%1.jpg").arg(c.sourceFirstFrame + k + 1 - b, 8, 10, QLatin1Char('0'))));
    const QImage expected = frameEffectChain(QImage(extracted), before, *t.app.obj_Video);
    ASSERT_FALSE(expected.isNull());
    const auto differenceAt = [&](int index) {
        return testenv::meanAbsoluteDifference(frameAt(result, index).copy(0, 0, expected.width(), expected.height()),
                                               expected);
    };
    const double matched = differenceAt(k);
    EXPECT_LT(matched, 12.0); // the toon outlines cost most in the encodes
    EXPECT_LT(matched, differenceAt(k - 1));
    EXPECT_LT(matched, differenceAt(k + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Clips, JobConverts,
    ::testing::Values(
        ConvertCase{"Sound25fps", [] { return testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2); }, 25, true,
                    0.0f, 100.0f, 2.0, 160, 120, 0},
        ConvertCase{"Silent30fps", [] { return testenv::makeClip("silent30.avi", 2, "160x120", "30", 0); }, 30, false,
                    0.0f, 100.0f, 2.0, 160, 120, 0, EffectSketch},
        ConvertCase{"NtscRate", [] { return testenv::makeClip("ntsc.mp4", 2, "160x120", "30000/1001", 2); }, 29.97,
                    true, 0.0f, 100.0f, 2.0, 160, 120, 0, EffectToon},
        ConvertCase{"VariableRate", [] { return variableRateClip(); }, 20.22, true, 0.0f, 100.0f, 2.9667, 160, 120, 0},
        ConvertCase{"OddSize", [] { return testenv::makeClip("odd.mp4", 2, "641x361", "25", 2); }, 25, true, 0.0f, 100.0f, 2.0, 642, 362, 0},
        // 3 s kept from 20 % to 60 %: from 0.6 s for 1.2 s, frame 18 onwards.
        ConvertCase{"Trimmed30fps", [] { return testenv::makeClip("trim30.mov", 3, "160x120", "30", 1); }, 30, true,
                    20.0f, 60.0f, 1.2, 160, 120, 18},
        // 2 s kept from 60 % to 90 %: 0.6 s, no whole second for the progress of the cut.
        ConvertCase{"TrimmedBelowASecond", [] { return testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2); }, 25,
                    true, 60.0f, 90.0f, 0.6, 160, 120, 30}),
    [](const ::testing::TestParamInfo<ConvertCase> &info) { return std::string(info.param.name); });

TEST(JobSave, NeedsAnOpenedVideoAndAChosenFolder)
{
    Converter t;
    t.app.OnMenuSave();
    ASSERT_EQ(t.prompts->alerts.size(), 1);
    EXPECT_EQ(t.prompts->alerts[0].message, QStringLiteral("Error"));
    EXPECT_EQ(t.prompts->alerts[0].informative, QStringLiteral("There is no video opened."));
    EXPECT_TRUE(t.prompts->folderMessages.isEmpty());
    EXPECT_FALSE(t.app.m_b_Saving);
    EXPECT_FALSE(t.app.m_b_Cancel_Saving);

    t.open(testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2));
    for (int press = 0; press < 2; ++press) {
        EXPECT_FALSE(t.save(QString())); // the folder panel is cancelled
        EXPECT_FALSE(t.app.m_b_Cancel_Saving);
        EXPECT_FALSE(t.app.windowUniqueProgress);
    }
    EXPECT_EQ(t.prompts->folderMessages,
              QStringList(2, QStringLiteral("Select an output folder to save the converted video.")));
    EXPECT_EQ(t.prompts->alerts.size(), 1);
}

TEST(JobSave, TheFolderPanelStartsInTheLastFolderAndAFolderThatCannotBeShownIsNamed)
{
    Converter t;
    t.open(testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2));
    const QString folder = testenv::freshFolder(QStringLiteral("out"));
    // "Open Output Folder" on a desktop without a file manager: an alert says
    // so and names the folder, instead of nothing happening.
    t.prompts->urlsOpen = false;
    t.prompts->alertAnswers.push_back(0);
    ASSERT_TRUE(t.save(folder));
    ASSERT_EQ(t.waitForEnd(), std::optional<bool>(true));
    ASSERT_EQ(t.prompts->alerts.size(), 2);
    EXPECT_EQ(t.prompts->alerts[1].message, QStringLiteral("Error"));
    EXPECT_TRUE(t.prompts->alerts[1].informative.contains(QStringLiteral("could not be shown")));
    EXPECT_EQ(t.prompts->alerts[1].detail, folder);
    // The next Save's panel starts where the last one ended, also in a later run.
    ASSERT_TRUE(t.save(folder));
    ASSERT_EQ(t.waitForEnd(), std::optional<bool>(true));
    Converter later;
    later.open(testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2));
    EXPECT_FALSE(later.save(QString()));
    EXPECT_EQ(t.prompts->folderStartFolders, (QStringList{QString(), folder}));
    EXPECT_EQ(later.prompts->folderStartFolders, QStringList{folder});
}

TEST(JobSave, RefusesAResultThatIsTheSourceItself)
{
    const QString folder = testenv::freshFolder(QStringLiteral("src"));
    const QString source = folder + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(QFile::copy(testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2), source));
    const QString alias = testenv::home() + QStringLiteral("/alias-of-src");
    QFile::remove(alias);
    ASSERT_EQ(::symlink(folder.toLocal8Bit().constData(), alias.toLocal8Bit().constData()), 0);
    const QByteArray before = readFile(source);

    for (const QString &chosen : {folder, folder + QStringLiteral("/./"), alias}) {
        SCOPED_TRACE(chosen.toStdString());
        Converter t;
        t.open(source);
        EXPECT_FALSE(t.save(chosen));
        ASSERT_EQ(t.prompts->alerts.size(), 1);
        EXPECT_EQ(t.prompts->alerts[0].message, QStringLiteral("Error"));
        EXPECT_TRUE(t.prompts->alerts[0].informative.contains(QStringLiteral("over the source video itself")));
        EXPECT_FALSE(t.app.windowUniqueProgress);
        EXPECT_TRUE(QDir(t.app.s_Output_Folder).isEmpty());
    }
    EXPECT_EQ(readFile(source), before);
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("clip.mp4")});
}

TEST(JobSave, RefusesWhatCannotGiveAFrame)
{
    struct Case {
        const char *name;
        QString clip;
        float start, end;
        QString message;
    } cases[] = {
        // Kept whole it converts (JobNames below); trimmed it cannot be.
        {"shorter than a second, trimmed", testenv::makeClip("half.mp4", 0.5, "160x120", "25", 2), 10.0f, 100.0f,
         QStringLiteral("shorter than one second")},
        {"range shorter than a frame", testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2), 99.9f, 100.0f,
         QStringLiteral("shorter than one frame")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Converter t;
        t.open(c.clip);
        t.app.f_Cut_Percent_Menor = c.start;
        t.app.f_Cut_Percent_Maior = c.end;
        const QString folder = testenv::freshFolder(QStringLiteral("out"));
        EXPECT_FALSE(t.save(folder));
        ASSERT_EQ(t.prompts->alerts.size(), 1);
        EXPECT_TRUE(t.prompts->alerts[0].informative.contains(c.message)) << t.prompts->alerts[0].informative.toStdString();
        EXPECT_TRUE(folderEntries(folder).isEmpty());
    }
}

TEST(JobCancel, OnePressDuringFilteringStopsBeforeTheNextFrame)
{
    // The Cancel button and Save while a job runs ask the same.
    for (bool viaSave : {false, true}) {
        SCOPED_TRACE(viaSave ? "Save" : "Cancel");
        Converter t;
        t.open(testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2));
        const QString folder = testenv::freshFolder(QStringLiteral("out"));
        qsizetype writtenAtPress = -1;
        t.when([&] { return t.app.i_Current_Image_Index() >= 3 && t.app.timerWatermarkVideoStep4(); },
               [&] {
                   writtenAtPress = t.workFiles(QStringLiteral("w_output_*.jpg")).size();
                   if (viaSave)
                       t.app.OnSave();
                   else
                       t.pressCancel();
                   EXPECT_TRUE(t.app.m_b_Saving);
                   EXPECT_TRUE(t.app.m_b_Cancel_Saving);
               });
        ASSERT_TRUE(t.save(folder));
        ASSERT_EQ(t.waitForEnd(), std::optional<bool>(false));

        EXPECT_GE(writtenAtPress, 3);
        EXPECT_EQ(t.workFiles(QStringLiteral("w_output_*.jpg")).size(), writtenAtPress);
        EXPECT_EQ(t.workFiles(QStringLiteral("output_*.jpg")).size(), 50); // the working files stay
        EXPECT_FALSE(t.app.m_b_Saving);
        EXPECT_FALSE(t.app.m_b_Cancel_Saving);
        EXPECT_FALSE(t.app.windowUniqueProgress);
        EXPECT_TRUE(t.prompts->alerts.isEmpty());
        EXPECT_TRUE(folderEntries(folder).isEmpty());
    }
}

TEST(JobCancel, TwoPressesBetweenStepsStopAtOnce)
{
    Converter t;
    t.open(testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2));
    ASSERT_TRUE(t.save(testenv::freshFolder(QStringLiteral("out"))));
    ASSERT_TRUE(t.app.timerWatermarkVideoStep1());
    QPointer<Window_Unique_Progress> progress = t.app.windowUniqueProgress;
    t.pressCancel();
    EXPECT_TRUE(t.app.m_b_Saving);
    t.pressCancel();
    // Stopped at once, without waiting for the pending step.
    EXPECT_FALSE(t.app.m_b_Saving);
    EXPECT_FALSE(t.app.m_b_Cancel_Saving);
    EXPECT_FALSE(t.app.windowUniqueProgress);
    EXPECT_FALSE(t.app.timerWatermarkVideoStep1());
    EXPECT_TRUE(!progress || !progress->isVisible());
    EXPECT_EQ(t.waitForEnd(0), std::optional<bool>(false));
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_TRUE(t.workFiles(QStringLiteral("*")).isEmpty()); // step 1 never ran
    EXPECT_EQ(t.ended.size(), 1);
}

TEST(JobCancel, APressDuringTheLastToolRunStillCompletes)
{
    Converter t;
    t.open(testenv::makeClip("silent30.avi", 2, "160x120", "30", 0));
    const QString folder = testenv::freshFolder(QStringLiteral("out"));
    bool pressed = false;
    t.when([&] { return t.app.u_Type_Progress() == 4 && !t.app.terminated() && t.app.windowUniqueProgress; },
           [&] {
               pressed = true;
               t.pressCancel();
           });
    ASSERT_TRUE(t.save(folder));
    ASSERT_EQ(t.waitForEnd(), std::optional<bool>(true));
    EXPECT_TRUE(pressed);
    ASSERT_EQ(t.prompts->alerts.size(), 1);
    EXPECT_EQ(t.prompts->alerts[0].message, QStringLiteral("Success"));
    EXPECT_TRUE(t.prompts->openedUrls.isEmpty()); // "Close"
    EXPECT_FALSE(t.app.m_b_Saving);
    EXPECT_FALSE(t.app.m_b_Cancel_Saving);
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("silent30.mp4")});

    // Save after the success alert starts a new job with the folder panel.
    ASSERT_TRUE(t.save(folder));
    EXPECT_EQ(t.prompts->folderMessages.size(), 2);
    ASSERT_TRUE(t.app.windowUniqueProgress);
    t.pressCancel();
    t.pressCancel();
    EXPECT_FALSE(t.app.m_b_Saving);
}

TEST(JobFailure, AFailedStepStopsWithTheToolsReasonAndKeepsAnEarlierResult)
{
    struct Case {
        const char *name;
        int beforeStep; // the step whose input is spoiled while the job waits for it
        QString step, expected;
    } cases[] = {
        {"source vanishes", 2, QStringLiteral("Extracting the frames"), QStringLiteral("No such file or directory")},
        {"no frame extracted", 3, QStringLiteral("Extracting the frames"), QStringLiteral("no frame could be extracted")},
        {"a frame is not a picture", 4, QStringLiteral("Filtering frame 3"),
         QStringLiteral("output_00000003.jpg could not be read")},
        {"the final encode fails", 7, QStringLiteral("Writing the MP4 video"), QStringLiteral("output.avi")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sourceFolder = testenv::freshFolder(QStringLiteral("src"));
        const QString source = sourceFolder + QStringLiteral("/clip.mov");
        ASSERT_TRUE(QFile::copy(testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2), source));
        Converter t;
        t.open(source);
        const QString folder = testenv::freshFolder(QStringLiteral("out"));
        writeFile(folder + QStringLiteral("/clip.mp4"), "an earlier result");
        t.when([&] { return t.app.jobState().pendingStep == c.beforeStep; },
               [&] {
                   if (c.beforeStep == 2)
                       QFile::remove(source);
                   else if (c.beforeStep == 3)
                       for (const QString &f : t.workFiles(QStringLiteral("output_*.jpg")))
                           QFile::remove(t.app.s_Output_Folder + QLatin1Char('/') + f);
                   else if (c.beforeStep == 4)
                       writeFile(t.app.s_Output_Folder + QStringLiteral("/output_00000003.jpg"), "not a picture");
                   else
                       writeFile(t.app.s_Output_Folder + QStringLiteral("/output.avi"), "not a video");
               });
        ASSERT_TRUE(t.save(folder));
        ASSERT_EQ(t.waitForEnd(), std::optional<bool>(false));

        ASSERT_EQ(t.prompts->alerts.size(), 1);
        EXPECT_EQ(t.prompts->alerts[0].message, QStringLiteral("Error"));
        EXPECT_EQ(t.prompts->alerts[0].buttons, QStringList{QStringLiteral("Close")});
        EXPECT_TRUE(t.prompts->alerts[0].informative.startsWith(c.step + QStringLiteral(" failed")));
        EXPECT_TRUE(t.prompts->alerts[0].informative.contains(c.expected)) << t.prompts->alerts[0].informative.toStdString();
        EXPECT_FALSE(t.app.m_b_Saving);
        EXPECT_FALSE(t.app.windowUniqueProgress);
        EXPECT_EQ(readFile(folder + QStringLiteral("/clip.mp4")), QByteArray("an earlier result"));
        EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("clip.mp4")});
        EXPECT_FALSE(t.workFiles(QStringLiteral("audio.wav")).isEmpty()); // kept for inspection
    }
}

TEST(JobSave, AWorkingFolderWithAPercentSignInItsNameStillWorks)
{
    Converter t;
    t.app.s_Output_Folder = testenv::freshFolder(QStringLiteral("100%d")) + QStringLiteral("/Mirlonda");
    QDir().mkpath(t.app.s_Output_Folder);
    t.open(testenv::makeClip("silent30.avi", 2, "160x120", "30", 0));
    const QString folder = testenv::freshFolder(QStringLiteral("out"));
    ASSERT_TRUE(t.save(folder));
    ASSERT_EQ(t.waitForEnd(), std::optional<bool>(true));
    EXPECT_EQ(t.workFiles(QStringLiteral("w_output_*.jpg")).size(), 60);
    EXPECT_NEAR(probe(folder + QStringLiteral("/silent30.mp4"), QStringLiteral("format=duration"), QString())
                    .value("duration")
                    .toDouble(),
                2.0, 1.0 / 30);
}

namespace {

// The working folder's hidden files: what a frame write left unfinished.
QStringList hiddenWorkFiles(const Converter &t)
{
    return QDir(t.app.s_Output_Folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QStringList filteredNames(qsizetype count)
{
    QStringList names;
    for (qsizetype i = 1; i <= count; ++i)
        names.append(QStringLiteral("w_output_%1.jpg").arg(i, 8, 10, QLatin1Char('0')));
    return names;
}

} // namespace

TEST(JobFilter, EachFrameGetsTheRecordOfItsTickAndTheBarCountsTheFrames)
{
    Converter t;
    t.open(testenv::makeClip("silent30.avi", 2, "160x120", "30", 0));
    const NodeImageInformation before = *t.app.obj_Video;
    qsizetype changedAt = -1; // the first frame filtered with the changed record
    t.when([&] { return t.app.i_Current_Image_Index() >= 5 && t.app.timerWatermarkVideoStep4(); },
           [&] {
               changedAt = t.app.jobState().framesTaken;
               t.app.obj_Video->setU_Type(EffectSketch);
           });
    QList<int> bar; // the values of the bar while it counts the 60 frames
    ASSERT_TRUE(t.save(testenv::freshFolder(QStringLiteral("out"))));
    ASSERT_TRUE(t.app.windowUniqueProgress);
    QObject::connect(t.app.windowUniqueProgress->progressBar, &QProgressBar::valueChanged, [&](int value) {
        if (t.app.windowUniqueProgress && t.app.windowUniqueProgress->progressBar->maximum() == 60)
            bar.append(value);
    });
    ASSERT_EQ(t.waitForEnd(), std::optional<bool>(true));

    ASSERT_GE(changedAt, 5);
    ASSERT_LT(changedAt, 59);
    const NodeImageInformation after = *t.app.obj_Video;
    const auto fileOf = [&](const char *prefix, qsizetype index) {
        return t.app.s_Output_Folder + QStringLiteral("/%1%2.jpg").arg(QLatin1String(prefix)).arg(index + 1, 8, 10, QLatin1Char('0'));
    };
    // The frames are the bytes a direct write of the chain's picture gives,
    // with the record as it was when each was filtered.
    for (qsizetype index : {changedAt - 1, changedAt}) {
        SCOPED_TRACE(index);
        const NodeImageInformation &record = index < changedAt ? before : after;
        std::vector<QImage> before; // steadied by the frames before it
        for (int b = 1; b <= effects::kSteadyingFrames; ++b)
            before.push_back(QImage(fileOf("output_", index - b)));
        EXPECT_EQ(readFile(fileOf("w_output_", index)),
                  testenv::jpegBytes(frameEffectChain(QImage(fileOf("output_", index)), before, record)));
    }

    QList<int> counted;
    for (int i = 0; i < 60; ++i)
        counted.append(i);
    counted.append(0);
    ASSERT_GE(bar.size(), counted.size());
    EXPECT_EQ(bar.mid(bar.size() - counted.size()), counted);
    EXPECT_EQ(t.workFiles(QStringLiteral("w_output_*.jpg")), filteredNames(60));
    EXPECT_TRUE(hiddenWorkFiles(t).isEmpty());
}

TEST(JobFailure, AFilteredFrameThatCannotBeWrittenEndsTheJobWithTheError)
{
    // The third frame, and the last one, whose write is the last to finish.
    for (int frame : {3, 50}) {
        SCOPED_TRACE(frame);
        Converter t;
        t.open(testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2));
        const QString folder = testenv::freshFolder(QStringLiteral("out"));
        const QString blocked = QStringLiteral("w_output_%1.jpg").arg(frame, 8, 10, QLatin1Char('0'));
        t.when([&] { return t.app.timerWatermarkVideoStep4(); },
               [&] { QDir(t.app.s_Output_Folder).mkdir(blocked); }); // a folder takes the frame's name
        ASSERT_TRUE(t.save(folder));
        ASSERT_EQ(t.waitForEnd(), std::optional<bool>(false));

        ASSERT_EQ(t.prompts->alerts.size(), 1);
        EXPECT_EQ(t.prompts->alerts[0].message, QStringLiteral("Error"));
        const QString informative = t.prompts->alerts[0].informative;
        EXPECT_TRUE(informative.startsWith(QStringLiteral("Filtering frame %1 failed").arg(frame)))
            << informative.toStdString();
        EXPECT_TRUE(informative.contains(blocked + QStringLiteral(" could not be written"))) << informative.toStdString();
        EXPECT_FALSE(t.app.m_b_Saving);
        EXPECT_FALSE(t.app.conversionEngine->isRunning());
        EXPECT_EQ(t.workFiles(QStringLiteral("w_output_*.jpg")), filteredNames(frame - 1));
        ASSERT_TRUE(waitFor([&] { return t.app.conversionEngine->workersStopped(); }));
        EXPECT_TRUE(hiddenWorkFiles(t).isEmpty());
        EXPECT_TRUE(t.workFiles(QStringLiteral("*.avi")).isEmpty()); // step 5 never ran
        EXPECT_TRUE(folderEntries(folder).isEmpty());
    }
}

TEST(JobCancel, StoppingDuringFilteringLeavesOnlyWholeFramesAndNoWorker)
{
    Converter t;
    t.open(testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2));
    qsizetype inPlace = -1;
    t.when([&] { return t.app.i_Current_Image_Index() >= 3 && t.app.timerWatermarkVideoStep4(); },
           [&] {
               // A frame is still being written: the second press stops at once.
               inPlace = t.app.i_Current_Image_Index();
               t.pressCancel();
               t.pressCancel();
           });
    ASSERT_TRUE(t.save(testenv::freshFolder(QStringLiteral("out"))));
    ASSERT_EQ(t.waitForEnd(), std::optional<bool>(false));
    EXPECT_FALSE(t.app.conversionEngine->isRunning());
    EXPECT_TRUE(t.prompts->alerts.isEmpty());
    // The workers end, and take their unfinished frames away, without the
    // window waiting for them.
    ASSERT_TRUE(waitFor([&] { return t.app.conversionEngine->workersStopped(); }));
    for (int look = 0; look < 2; ++look) { // and nothing is written afterwards
        EXPECT_EQ(t.workFiles(QStringLiteral("w_output_*.jpg")), filteredNames(inPlace));
        EXPECT_TRUE(hiddenWorkFiles(t).isEmpty());
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
    }
}

TEST(JobProgress, TheWindowNamesTheStepCountsTheWholeJobAndTheSuccessNamesTheFile)
{
    struct Case {
        const char *name;
        QString clip;
        float start, end;
        QStringList expected; // the step lines, each once, frames aside
        int frames;
    } cases[] = {
        {"trimmed with sound", testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2), 20.0f, 80.0f,
         {"Step 1 of 8: extracting the sound", "Step 2 of 8: extracting the frames", "Step 4 of 8: filtering frame 1 of 50",
          "Step 5 of 8: encoding the filtered frames", "Step 6 of 8: adding the sound", "Step 7 of 8: writing the MP4 video",
          "Step 8 of 8: cutting the kept range"},
         50},
        {"whole and silent", testenv::makeClip("silent30.avi", 2, "160x120", "30", 0), 0.0f, 100.0f,
         {"Step 2 of 7: extracting the frames", "Step 4 of 7: filtering frame 1 of 60",
          "Step 5 of 7: encoding the filtered frames", "Step 7 of 7: writing the MP4 video"},
         60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Converter t;
        QStringList logged;
        t.app.log = [&](const QString &line) { logged << line; };
        t.open(c.clip);
        t.app.f_Cut_Percent_Menor = c.start;
        t.app.f_Cut_Percent_Maior = c.end;
        const QString folder = testenv::freshFolder(QStringLiteral("out"));
        ASSERT_TRUE(t.save(folder));
        QPointer<Window_Unique_Progress> window = t.app.windowUniqueProgress;
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->progressBarOverall);
        EXPECT_EQ(window->progressBarOverall->value(), 0);
        // A clock that moves a second at every look, so the time left can be
        // estimated in a job of a few real seconds.
        double now = 0.0;
        window->clock = [&now] { return now += 1.0; };

        QStringList steps, frameLines, timeLeft;
        QList<int> overall;
        // Connected after the window, so these see what it has just shown.
        QObject::connect(t.app.conversionEngine.get(), &ConversionEngine::stepStarted, window, [&](int step, const QString &) {
            const QString line = window->stepText();
            if (step == 4)
                frameLines << line;
            else if (steps.isEmpty() || steps.last() != line)
                steps << line;
            if (step == 4 && frameLines.size() == 1)
                steps << line;
        });
        QObject::connect(window->progressBarOverall, &QProgressBar::valueChanged, window, [&](int v) { overall << v; });
        QObject::connect(t.app.conversionEngine.get(), &ConversionEngine::progress, window, [&](double, double) {
            if (timeLeft.isEmpty() || timeLeft.last() != window->timeLeftText())
                timeLeft << window->timeLeftText();
        });
        ASSERT_EQ(t.waitForEnd(), std::optional<bool>(true));

        EXPECT_EQ(steps, c.expected);
        ASSERT_EQ(frameLines.size(), c.frames);
        EXPECT_EQ(frameLines.last(), QString(frameLines.first())
                                         .replace(QStringLiteral("frame 1 of"), QStringLiteral("frame %1 of").arg(c.frames)));
        // The whole job's bar only moves forward and ends full.
        ASSERT_FALSE(overall.isEmpty());
        EXPECT_TRUE(std::is_sorted(overall.begin(), overall.end()));
        EXPECT_EQ(overall.last(), 1000);
        // First an estimate is awaited, then the time left is told.
        ASSERT_FALSE(timeLeft.isEmpty());
        EXPECT_EQ(timeLeft.first(), QStringLiteral("Estimating the time left…"));
        static const QRegularExpression told(QStringLiteral("^About (1 second|\\d+ seconds|1 minute|\\d+ minutes) left$"));
        EXPECT_TRUE(std::any_of(timeLeft.begin(), timeLeft.end(), [](const QString &s) { return told.match(s).hasMatch(); }))
            << timeLeft.join(QLatin1Char('|')).toStdString();
        // One log line per step, with the whole job's progress.
        static const QRegularExpression stepLogged(QStringLiteral("^Step \\d of \\d: [a-zA-Z0-9 ]+ \\(\\d+% done\\)$"));
        QStringList stepLines;
        for (const QString &line : logged)
            if (stepLogged.match(line).hasMatch())
                stepLines << line;
        EXPECT_EQ(stepLines.size(), c.expected.size()) << logged.join(QLatin1Char('\n')).toStdString();

        // "Success" keeps its texts and buttons and names the file written.
        ASSERT_EQ(t.prompts->alerts.size(), 1);
        EXPECT_EQ(t.prompts->alerts[0].message, QStringLiteral("Success"));
        EXPECT_EQ(t.prompts->alerts[0].informative, QStringLiteral("Video was converted successfully."));
        EXPECT_EQ(t.prompts->alerts[0].buttons, (QStringList{"Open Output Folder", "Close"}));
        const QString written = folder + QLatin1Char('/') + QFileInfo(c.clip).completeBaseName() + QStringLiteral(".mp4");
        EXPECT_EQ(t.prompts->alerts[0].detail, QStringLiteral("It was saved as:\n%1").arg(written));
        EXPECT_TRUE(QFileInfo(written).size() > 0);
    }
}

TEST(JobProgress, CancelTellsAtOnceWhatWillHappen)
{
    // The first press (the button, or Save while the job runs) stops after
    // the running step; the button then offers to stop now.
    for (bool viaSave : {false, true}) {
        SCOPED_TRACE(viaSave ? "Save" : "Cancel");
        Converter t;
        t.open(testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2));
        QPointer<Window_Unique_Progress> window;
        QString shown, button;
        bool visible = false;
        t.when([&] { return t.app.i_Current_Image_Index() >= 2 && t.app.timerWatermarkVideoStep4(); },
               [&] {
                   window = t.app.windowUniqueProgress;
                   EXPECT_FALSE(window->labelCancel->isVisible());
                   if (viaSave)
                       t.app.OnSave();
                   else
                       t.pressCancel();
                   visible = window->labelCancel->isVisible();
                   shown = window->labelCancel->text();
                   button = window->btnCancel->text();
               });
        ASSERT_TRUE(t.save(testenv::freshFolder(QStringLiteral("out"))));
        ASSERT_EQ(t.waitForEnd(), std::optional<bool>(false));
        EXPECT_TRUE(visible);
        EXPECT_EQ(shown, QStringLiteral("Stopping after this step…"));
        EXPECT_EQ(button, QStringLiteral("Stop Now"));
    }

    // The second press says it stops now, before the job has stopped.
    Converter t;
    t.open(testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2));
    ASSERT_TRUE(t.save(testenv::freshFolder(QStringLiteral("out"))));
    QPointer<Window_Unique_Progress> window = t.app.windowUniqueProgress;
    ASSERT_TRUE(window);
    QString atSecondPress;
    QObject::connect(t.app.conversionEngine.get(), &ConversionEngine::finished, window,
                     [&] { atSecondPress = window->labelCancel->text(); });
    t.pressCancel();
    EXPECT_EQ(window->labelCancel->text(), QStringLiteral("Stopping after this step…"));
    t.pressCancel();
    EXPECT_EQ(atSecondPress, QStringLiteral("Stopping now…"));
    EXPECT_FALSE(window->btnCancel->isEnabled());
    EXPECT_FALSE(t.app.m_b_Saving);
}

// A source that holds far fewer frames than its duration says fails the job
// (the tool itself ends with success): cut before Save (a fast-start MP4 cut
// to a tenth), or cut in half while the job runs. The alert names the
// source as damaged, says how much could be read, and gives ffmpeg's words.
TEST(JobFailure, ASourceCutShortFailsAndSaysHowMuchCouldBeRead)
{
    struct Case {
        const char *name;
        QString source;
        bool cutWhileRunning;
        QString ffmpegWords; // one of the tool's error lines, when it gives one
    } cases[] = {
        {"fast-start MP4 cut to a tenth",
         testenv::truncatedCopy(testenv::makeClip("faststart.mp4", 2, "160x120", "25", 2), 0.1, "cut.mp4"), false,
         QStringLiteral("partial file")},
        {"AVI cut in half during the job",
         testenv::truncatedCopy(testenv::makeClip("half.avi", 4, "160x120", "25", 2), 1.0, "half.avi"), true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Converter t;
        t.open(c.source);
        const QString folder = testenv::freshFolder(QStringLiteral("out"));
        if (c.cutWhileRunning)
            QObject::connect(t.app.conversionEngine.get(), &ConversionEngine::stepStarted, [&](int step, const QString &) {
                if (step == 1)
                    QFile(c.source).resize(QFileInfo(c.source).size() / 2);
            });
        ASSERT_TRUE(t.save(folder));
        ASSERT_EQ(t.waitForEnd(), std::optional<bool>(false));
        ASSERT_EQ(t.prompts->alerts.size(), 1);
        const QString text = t.prompts->alerts[0].informative;
        EXPECT_TRUE(text.contains(QStringLiteral("is damaged or incomplete"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("only \\d+ of its \\d+ frames \\(\\d+ %\\)"))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QFileInfo(c.source).fileName())) << text.toStdString();
        if (!c.ffmpegWords.isEmpty()) {
            EXPECT_TRUE(text.contains(c.ffmpegWords)) << text.toStdString();
        }
        EXPECT_EQ(folderEntries(folder), QStringList());
    }
}

// The result's folder on a full disk: the alert gives the tool's error
// line, not its closing statistics, and no unfinished result stays.
TEST(JobFailure, AFullDiskShowsTheSystemsReason)
{
    const testenv::SmallDisk disk(32);
    if (disk.path.isEmpty())
        GTEST_SKIP() << disk.why.toStdString();
    Converter t;
    t.open(testenv::makeClip("sound25.mp4", 2, "320x240", "25", 2));
    ASSERT_TRUE(t.save(disk.path));
    ASSERT_EQ(t.waitForEnd(), std::optional<bool>(false));
    ASSERT_EQ(t.prompts->alerts.size(), 1);
    const QString text = t.prompts->alerts[0].informative;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Writing the MP4 video failed"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("No space left on device"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Avg QP"))) << text.toStdString();
    EXPECT_EQ(folderEntries(disk.path), QStringList());
}

// The second Cancel during a tool run stops the tool there and then (it
// does not wait for the tool to finish), and leaves no unfinished result.
TEST(JobCancel, TheSecondPressDuringAToolRunStopsTheTool)
{
    struct Case {
        const char *name;
        std::uint64_t run;
        QString clip;
    } cases[] = {{"extracting the frames", RunExtractFrames, testenv::makeClip("cancel.mp4", 12, "640x480", "25", 2)},
                 {"writing the MP4 video", RunEncodeMp4, testenv::makeClip("sound25.mp4", 2, "160x120", "25", 2)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Converter t;
        t.open(c.clip);
        const QString folder = testenv::freshFolder(QStringLiteral("out"));
        QStringList during;  // the output folder while the tool ran
        qsizetype framesAtStop = -1;
        std::optional<bool> stillRunning;
        t.when([&] { return t.app.u_Type_Progress() == c.run && !t.app.terminated() && t.app.windowUniqueProgress; },
               [&] {
                   during = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
                   t.pressCancel();
                   EXPECT_TRUE(t.app.windowUniqueProgress->labelCancel->text().contains(QStringLiteral("Stopping")));
                   t.pressCancel();
                   // Ended at once, with the tool: nothing waits any more.
                   stillRunning = t.app.m_b_Saving;
                   framesAtStop = t.workFiles(QStringLiteral("output_*.jpg")).size();
               });
        ASSERT_TRUE(t.save(folder));
        ASSERT_EQ(t.waitForEnd(), std::optional<bool>(false));
        EXPECT_EQ(stillRunning, std::optional<bool>(false));
        EXPECT_TRUE(t.prompts->alerts.isEmpty());
        EXPECT_FALSE(t.app.windowUniqueProgress);
        if (c.run == RunExtractFrames) {
            EXPECT_LT(framesAtStop, 300) << "the extraction ran to its end";
        } else {
            EXPECT_EQ(during.size(), 1) << "the unfinished result's private folder";
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        EXPECT_TRUE(t.window.centralWidget()->isEnabled());
    }
}

// The room asked for before Save holds for a clip that starts black: the
// working folder never holds more than the estimate (without its fixed
// slack), while a first frame's size would have promised far too little.
TEST(JobSave, TheFreeSpaceBoundHoldsForAClipThatStartsBlack)
{
    const QString clip = testenv::freshFolder(QStringLiteral("black")) + QStringLiteral("/black-start.mp4");
    int status = 0;
    testenv::runProgram(testenv::ffmpeg(),
                        {"-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                         "color=black:size=320x240:rate=25:duration=1", "-f", "lavfi", "-i",
                         "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i", "anoisesrc=duration=3",
                         "-filter_complex", "[1:v]noise=alls=30:allf=t[n];[0:v][n]concat=n=2:v=1:a=0[v]", "-map", "[v]",
                         "-map", "2:a", "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                         "-c:a", "aac", clip},
                        &status);
    ASSERT_EQ(status, 0);
    Converter t;
    t.open(clip);
    t.app.f_Cut_Percent_Menor = 10.0f; // trimmed: the full-length MP4 is kept too
    t.app.f_Cut_Percent_Maior = 90.0f;

    conversion::Job job;
    job.ffmpegPath = t.app.sffmpegPath;
    job.record = t.app.obj_Video;
    job.cutStartPercent = 10.0f;
    job.cutEndPercent = 90.0f;
    job.workFolder = t.app.s_Output_Folder;
    job.hasAudio = true;
    const MediaDescription d = describeFile(job.ffmpegPath, clip);
    const std::int64_t bound = conversion::estimatedWorkingRoom(job, d.exactSeconds);

    ASSERT_TRUE(t.save(testenv::freshFolder(QStringLiteral("out"))));
    ASSERT_EQ(t.waitForEnd(), std::optional<bool>(true));
    std::int64_t used = 0, firstFrame = 0;
    for (const QFileInfo &f : QDir(t.app.s_Output_Folder).entryInfoList(QDir::Files)) {
        used += f.size();
        if (f.fileName() == QStringLiteral("output_00000001.jpg"))
            firstFrame = f.size();
    }
    const std::int64_t frames = t.workFiles(QStringLiteral("output_*.jpg")).size();
    EXPECT_EQ(frames, 75);
    EXPECT_GE(bound - conversion::kWorkingRoomSlackBytes, used);
    EXPECT_LT(conversion::roomNeeded(firstFrame, frames), used / 3) << "the first frame alone under-estimates";
}

// A working folder without room for the job refuses Save before anything
// runs, saying how much is needed and how much is free.
TEST(JobSave, TooLittleRoomForTheWorkingFilesIsRefusedBeforeAnythingRuns)
{
    const testenv::SmallDisk disk(1024);
    if (disk.path.isEmpty())
        GTEST_SKIP() << disk.why.toStdString();
    Converter t;
    t.open(testenv::makeClip("sound25.mp4", 2, "320x240", "25", 2));
    t.app.s_Output_Folder = disk.path;
    const QString folder = testenv::freshFolder(QStringLiteral("out"));
    EXPECT_FALSE(t.save(folder));
    ASSERT_EQ(t.prompts->alerts.size(), 1);
    EXPECT_TRUE(t.prompts->alerts[0].informative.startsWith(QStringLiteral("There is not enough free disk space")))
        << t.prompts->alerts[0].informative.toStdString();
    EXPECT_FALSE(t.app.windowUniqueProgress);
    EXPECT_EQ(folderEntries(folder), QStringList());
}

TEST(JobSave, TheChecksBeforeTheFirstStepRunOffTheWindowsThreadWithCancelWorking)
{
    // A 4K clip makes the checks take long enough to be seen running (its
    // description; where the disk has no room to spare, its sample runs and
    // their effects too).
    const QString clip = testenv::makeClip("checks-4k.mp4", 2, "3840x2160", "25", 2);
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled during the checks" : "left to run");
        Converter t;
        t.open(clip);
        const QString folder = testenv::freshFolder(QStringLiteral("out"));
        t.prompts->folderAnswers.push_back(folder);
        t.app.OnSave();
        // Save returns with the progress window up, saying what it does,
        // while the checks still run; no step has started.
        ASSERT_TRUE(t.app.windowUniqueProgress);
        EXPECT_TRUE(t.app.windowUniqueProgress->isVisible());
        EXPECT_TRUE(t.app.windowUniqueProgress->stepText().startsWith(QStringLiteral("Checking")))
            << t.app.windowUniqueProgress->stepText().toStdString();
        EXPECT_TRUE(t.app.startCheck->busy());
        EXPECT_FALSE(t.app.conversionEngine->isRunning());
        EXPECT_TRUE(t.app.m_b_Saving);
        if (cancel) {
            t.pressCancel();
            EXPECT_FALSE(t.app.windowUniqueProgress);
            EXPECT_FALSE(t.app.m_b_Saving);
            ASSERT_TRUE(t.waitForChecks());
            QTest::qWait(50);
            // The checks' answer came too late to start anything.
            EXPECT_FALSE(t.app.conversionEngine->isRunning());
            EXPECT_FALSE(t.app.m_b_Saving);
            EXPECT_TRUE(t.prompts->alerts.isEmpty());
            EXPECT_EQ(t.ended, QList<bool>{false});
        } else {
            ASSERT_TRUE(t.waitForChecks());
            EXPECT_TRUE(t.app.conversionEngine->isRunning());
            t.pressCancel();
            t.pressCancel();
            EXPECT_EQ(t.waitForEnd(), std::optional<bool>(false));
        }
        EXPECT_EQ(folderEntries(folder), QStringList());
    }
}

namespace {

// The frames ffprobe decodes from the video stream.
int countedFrames(const QString &file)
{
    const QString text = testenv::runProgram(testenv::ffprobe(),
                                             {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                                              "stream=nb_read_frames", "-of", "default=nw=1:nk=1", file});
    return text.trimmed().toInt();
}

// Runs a whole job on `source` into `folder`; the result's path, or empty
// when the job did not end in "Success".
QString convert(const QString &source, const QString &folder)
{
    Converter t;
    t.open(source);
    if (!t.save(folder) || t.waitForEnd() != std::optional<bool>(true)) {
        for (const auto &a : std::as_const(t.prompts->alerts))
            ADD_FAILURE() << a.informative.toStdString();
        return {};
    }
    return t.app.s_Dest_Video_Path();
}

} // namespace

TEST(JobShortClip, AClipShorterThanASecondConvertsWhole)
{
    const QString clip = testenv::makeClip("short07.mp4", 0.7, "160x120", "25", 2);
    const QString result = convert(clip, testenv::freshFolder(QStringLiteral("out")));
    ASSERT_FALSE(result.isEmpty());
    const int source = countedFrames(clip);
    EXPECT_GE(source, 17);
    EXPECT_NEAR(countedFrames(result), source, 1);
}

TEST(JobNames, ALongNameAndOneThatIsNotUtf8Convert)
{
    const QString clip = testenv::makeClip("named.mp4", 1, "160x120", "25", 2);
    const QString sources = testenv::freshFolder(QStringLiteral("names"));
    // 250 bytes, the longest name most people meet: 246 + ".mp4".
    const QString longName = QString(246, QLatin1Char('n')) + QStringLiteral(".mp4");
    ASSERT_TRUE(QFile::copy(clip, sources + QLatin1Char('/') + longName));
    // Bytes that are not UTF-8, as an old camera or archive writes them.
    const QByteArray rawName = QFile::encodeName(sources) + "/caf\xe9 \xff.mp4";
    {
        QFile in(clip);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        FILE *out = std::fopen(rawName.constData(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
        std::fclose(out);
    }

    struct Case {
        const char *name;
        QString source;
        QByteArray resultName; // as the system has it
    } cases[] = {
        {"250 bytes", sources + QLatin1Char('/') + longName, QByteArray(246, 'n') + ".mp4"},
        {"not UTF-8", openablePath(rawName), "caf\xe9 \xff.mp4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = testenv::freshFolder(QStringLiteral("out"));
        const QString result = convert(c.source, folder);
        // Named from the source's own bytes.
        const QByteArray made = QFile::encodeName(folder) + '/' + c.resultName;
        EXPECT_EQ(files::pathBytes(result), made);
        ASSERT_EQ(::access(made.constData(), F_OK), 0);
        // Probed through a link, which any tool can be given.
        const QString link = folder + QStringLiteral("/probe.mp4");
        ASSERT_EQ(::symlink(made.constData(), QFile::encodeName(link).constData()), 0);
        EXPECT_NEAR(countedFrames(link), 25, 1);
        ::unlink(made.constData());
    }
    // Qt lists no name that is not UTF-8, so it could not remove it with the home.
    ::unlink(rawName.constData());
}
