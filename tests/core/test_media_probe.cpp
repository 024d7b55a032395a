/*
 * Checks how a clip's figures are read from ffmpeg's text and how single frames are taken from a
 * clip. Fixed texts come first: parseMediaDescription turns them into figures or a problem, and
 * chooseFrameRate settles the rate. Real clips follow, made by ffmpeg itself and described in one
 * shared list; probeMedia reads them, storeProbe fills the record, and the whole seconds found
 * there lead to the position handed to extractFrame. Its pictures are compared with frames the
 * tests fetch by another way, without its fast seek.
 */
#include "media/FrameExtract.h"
#include "media/Probe.h"
#include "media/TimeText.h"
#include "media/ToolRun.h"
#include "settings/NodeImageInformation.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// ffmpeg asked only to describe a file ends with the complaint in the last line, so that line must
// not count as a failure. Codec tags such as 0x31637661 also look like a width and a height, and
// the size must not be taken from them.
const char *kMovDescription =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/v/a.mov':\n"
    "  Metadata:\n"
    "    major_brand     : qt  \n"
    "  Duration: 00:12:03.45, start: 0.000000, bitrate: 417 kb/s\n"
    "  Stream #0:0[0x1]: Video: h264 (Constrained Baseline) (avc1 / 0x31637661), yuv420p(progressive), "
    "160x120 [SAR 1:1 DAR 4:3], 334 kb/s, 29.97 fps, 29.97 tbr, 30k tbn (default)\n"
    "    Metadata:\n"
    "      handler_name    : VideoHandler\n"
    "  Stream #0:1[0x2]: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 69 kb/s (default)\n"
    "At least one output file must be specified\n";

} // namespace

TEST(MediaDescription, ReadsDurationRateSizeAndSound)
{
    const MediaDescription d = parseMediaDescription(QString::fromUtf8(kMovDescription));
    EXPECT_TRUE(d.readable) << d.error.toStdString();
    // The text keeps its leading blank and one decimal, cut and not rounded: 03.45 becomes 03.4.
    EXPECT_EQ(d.sDuration, QStringLiteral(" 00:12:03.4"));
    // 12 * 60 + 3, with the fraction dropped; exactSeconds keeps it.
    EXPECT_EQ(d.wholeSeconds, 723);
    EXPECT_DOUBLE_EQ(d.exactSeconds, 723.45);
    EXPECT_FLOAT_EQ(d.declaredFps, 29.97f);
    EXPECT_TRUE(d.hasAudio);
    EXPECT_EQ(d.width, 160);
    EXPECT_EQ(d.height, 120);
}

TEST(MediaDescription, StreamLineVariants)
{
    struct Case {
        const char *name;
        const char *videoLine;
        float fps;
        int width, height;
    };
    // The rate is the number before "fps" and nothing else. "1k" means 1000, and a line with only
    // tbr and tbn declares no rate, so 0 is expected although 25 tbr stands there. The last case
    // has no comma after "fps", so the reading must not depend on one.
    const Case cases[] = {
        {"whole rate", "Video: mpeg4 (Simple Profile) (FMP4 / 0x34504D46), yuv420p, 641x361 [SAR 1:1 DAR 641:361], "
                       "25 fps, 25 tbr, 25 tbn",
         25.0f, 641, 361},
        {"rate in thousands", "Video: rawvideo (I420 / 0x30323449), yuv420p, 320x240, 1k fps, 1k tbr, 1k tbn", 1000.0f,
         320, 240},
        {"no declared rate", "Video: h264 (High), yuv420p(progressive), 1920x1080, 25 tbr, 1200k tbn", 0.0f, 1920, 1080},
        {"rate last on the line", "Video: mjpeg, yuvj420p(pc), 64x48, 23.98 fps", 23.98f, 64, 48},
    };
    for (const Case &c : cases) {
        // The video line is the only stream, which is why no case may report sound.
        const QString text = QStringLiteral("Input #0, avi, from 'x':\n  Duration: 00:00:05.00, start: 0.0\n"
                                            "  Stream #0:0: %1\n")
                                 .arg(QString::fromUtf8(c.videoLine));
        const MediaDescription d = parseMediaDescription(text);
        EXPECT_TRUE(d.readable) << c.name;
        EXPECT_FLOAT_EQ(d.declaredFps, c.fps) << c.name;
        EXPECT_EQ(d.width, c.width) << c.name;
        EXPECT_EQ(d.height, c.height) << c.name;
        EXPECT_FALSE(d.hasAudio) << c.name;
    }
}

TEST(MediaDescription, UnreadableInputsGiveAnErrorAndNoFigures)
{
    struct Case {
        const char *name;
        const char *text;
        const char *errorPart;
        ProblemCode code;
    };
    // The two sound cases carry a valid duration, and the cover picture even a video line with a
    // size. "(attached pic)" marks it as a still belonging to the music, so the file has no film
    // to convert. An empty text is what remains when the tool said nothing, and it needs an error
    // of its own.
    const Case cases[] = {
        {"not a video",
         "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5653] moov atom not found\n"
         "/v/notvideo.mp4: Invalid data found when processing input\n",
         "Invalid data found when processing input", ProblemCode::VideoUnreadable},
        {"missing", "/v/missing.mp4: No such file or directory\n", "could not be found", ProblemCode::VideoNotFound},
        {"sound only",
         "Input #0, wav, from '/v/a.wav':\n  Duration: 00:00:01.00, bitrate: 706 kb/s\n"
         "  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, mono, s16, 705 kb/s\n"
         "At least one output file must be specified\n",
         "no video", ProblemCode::NoVideoPicture},
        {"sound with a cover picture",
         "Input #0, mp3, from '/v/song.mp3':\n  Duration: 00:03:00.00, start: 0.025057, bitrate: 128 kb/s\n"
         "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n"
         "  Stream #0:1: Video: mjpeg (Baseline), yuvj420p(pc), 500x500, 90k tbr, 90k tbn (attached pic)\n",
         "no video", ProblemCode::NoVideoPicture},
        {"no text at all", "", "could not be read", ProblemCode::VideoUnreadable},
    };
    for (const Case &c : cases) {
        const MediaDescription d = parseMediaDescription(QString::fromUtf8(c.text));
        EXPECT_FALSE(d.readable) << c.name;
        EXPECT_TRUE(d.error.contains(QString::fromUtf8(c.errorPart))) << c.name << ": " << d.error.toStdString();
        // The check has to stop the test here, because the next lines read through the optional.
        ASSERT_TRUE(d.problem) << c.name;
        EXPECT_EQ(d.problem->code, c.code) << c.name;
        // The text and the code must tell the same story, so the error is compared with the
        // description of the problem.
        EXPECT_EQ(describe(*d.problem), d.error) << c.name;
        // A duration that was in the text must not leak out: the song lasts three minutes, yet the
        // figure stays 0. A caller never meets half-filled figures beside an error.
        EXPECT_EQ(d.wholeSeconds, 0) << c.name;
        EXPECT_EQ(d.declaredFps, 0.0f) << c.name;
        EXPECT_TRUE(d.sDuration.isEmpty()) << c.name;
    }
}

TEST(MediaDescription, FrameRateFromCountWhenNoneIsDeclared)
{
    // ffmpeg 5.1 pads counts to five characters and writes longer ones
    // without a blank; the first report of a run is a start-up line.
    const QString counting = QStringLiteral("frame=    1 fps=0.0 q=-1.0 size=N/A time=00:00:00.04 \r"
                                            "frame=103328 fps=9000 q=-1.0 Lsize=N/A time=01:08:53.12 \n"
                                            "video:58kB audio:0kB\n");
    // The reports are parted by carriage returns, and the last one counts. Taking the first would
    // give 1, and expecting a blank after "=" would miss the long number.
    EXPECT_EQ(lastFrameCount(counting), 103328);
    EXPECT_EQ(lastFrameCount(QStringLiteral("frame=  315 fps=0.0")), 315);
    // No report at all gives 0, which chooseFrameRate has to cope with.
    EXPECT_EQ(lastFrameCount(QStringLiteral("no reports")), 0);

    MediaDescription d;
    d.readable = true;
    d.exactSeconds = 10.5;
    // 315 / 10.5 is 30, while ten whole seconds would give 31.5.
    EXPECT_FLOAT_EQ(chooseFrameRate(d, 315), 30.0f); // the exact duration, not 10 whole seconds
    // This clip has 0 whole seconds, so only the exact duration can be divided by: 15 / 0.6 is 25.
    d.exactSeconds = 0.6;
    EXPECT_FLOAT_EQ(chooseFrameRate(d, 15), 25.0f);
    d.declaredFps = 29.97f;
    EXPECT_FLOAT_EQ(chooseFrameRate(d, 1), 29.97f);  // the declared rate wins over a count

    // Neither rate nor duration is known here. Dividing would give 0/0 or 5/0, so a usable
    // fallback rate must come out instead.
    MediaDescription nothing;
    for (std::int64_t count : {0, 5}) {
        const float rate = chooseFrameRate(nothing, count);
        EXPECT_TRUE(std::isfinite(rate) && rate > 0.0f) << count;
    }
}

// ---- Real clips ----

namespace {

// A clip together with the figures a probe of it should give. wholeSeconds drops the fraction, so
// the 10.5 s clip has 10 and the 0.6 s clip has 0; positions within a clip are worked out from
// this number.
struct Clip {
    const char *name;
    QString path;
    std::int64_t wholeSeconds;
    float fps;
    bool hasAudio;
    int width, height;
};

// A clip of an odd size: the lavfi sources only make even sizes, so a larger
// picture is cropped, and kept in 4:4:4 so the encoder accepts it.
QString oddSizedClip()
{
    const QString path = testenv::freshFolder(QStringLiteral("odd")) + QStringLiteral("/odd.mp4");
    // Stays -1 if no exit status is ever stored, so that case fails the check below too.
    int status = -1;
    // exact=1 keeps the crop at 641x361; otherwise a format with halved colour would have its size
    // rounded down to even numbers. The change to 4:4:4 comes after the crop.
    testenv::runProgram(testenv::ffmpeg(),
                        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=642x362:rate=25:duration=2"), QStringLiteral("-vf"),
                         QStringLiteral("crop=641:361:0:0:exact=1,format=yuv444p"), QStringLiteral("-c:v"),
                         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), path},
                        &status);
    // A function that returns a value cannot use ASSERT, so the path is returned even after a
    // failure and the probe of the clip then fails in its turn.
    EXPECT_EQ(status, 0);
    return path;
}

QList<Clip> clips()
{
    // Built on the first call and kept for the rest of the run, so the tests share the clips
    // instead of encoding them again. The entries cover what the figures can trip over: a
    // fractional rate, no sound, less than one second, an odd size, and a name with blanks and
    // letters outside ASCII.
    static const QList<Clip> list = {
        {"10.5 s, 30 fps, stereo", testenv::makeClip(QStringLiteral("c10.mp4"), 10.5, QStringLiteral("160x120"),
                                                     QStringLiteral("30"), 2),
         10, 30.0f, true, 160, 120},
        {"8 s, 25 fps, mono mov", testenv::makeClip(QStringLiteral("c8.mov"), 8, QStringLiteral("160x120"),
                                                    QStringLiteral("25"), 1),
         8, 25.0f, true, 160, 120},
        {"12 s, 30000/1001", testenv::makeClip(QStringLiteral("c12.mp4"), 12, QStringLiteral("160x120"),
                                               QStringLiteral("30000/1001"), 2),
         12, 29.97f, true, 160, 120},
        {"5 s, 24 fps, silent avi", testenv::makeClip(QStringLiteral("c5.avi"), 5, QStringLiteral("160x120"),
                                                      QStringLiteral("24"), 0),
         5, 24.0f, false, 160, 120},
        {"0.6 s", testenv::makeClip(QStringLiteral("c06.mp4"), 0.6, QStringLiteral("160x120"), QStringLiteral("25"), 2),
         0, 25.0f, true, 160, 120},
        {"641x361", oddSizedClip(), 2, 25.0f, false, 641, 361},
        {"blanks and letters", testenv::makeClip(QStringLiteral("Mein Urlaub – Ärger ü ß.mp4"), 3,
                                                 QStringLiteral("160x120"), QStringLiteral("25"), 2),
         3, 25.0f, true, 160, 120},
    };
    return list;
}

// The reference picture of frame `index` (counted from 0), picked by its
// number after decoding from the start.
QImage referenceFrame(const QString &clip, int index)
{
    // The comma inside eq() is escaped because a bare one would end the filter: index 49 gives
    // select=eq(n\,49). Nothing is sought, so the picture does not depend on the seeking under
    // test. If the run writes no file, the image is null.
    const QString file = testenv::freshFolder(QStringLiteral("ref")) + QStringLiteral("/ref.bmp");
    testenv::runProgram(testenv::ffmpeg(), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                            QStringLiteral("error"), QStringLiteral("-i"), clip, QStringLiteral("-vf"),
                                            QStringLiteral("select=eq(n\\,%1)").arg(index), QStringLiteral("-vframes"),
                                            QStringLiteral("1"), file});
    return QImage(file);
}

int frameCount(const QString &clip)
{
    // Takes the part after the equals sign, so nb_frames=50 gives 50. Text that is no number gives
    // 0.
    const QString out = testenv::probeEntries(clip, QStringLiteral("stream=nb_frames"), QStringLiteral("v:0"));
    return out.section(QLatin1Char('='), 1).trimmed().toInt();
}

} // namespace

TEST(MediaProbe, RealClips)
{
    for (const Clip &clip : clips()) {
        SCOPED_TRACE(clip.name);
        const MediaProbe probe = probeMedia(testenv::ffmpeg(), clip.path);
        ASSERT_TRUE(probe.description.readable) << probe.description.error.toStdString();
        // The tool repeats the name it was given, which shows that blanks and umlauts reached it
        // unharmed.
        EXPECT_TRUE(probe.toolText.contains(QFileInfo(clip.path).fileName()));

        NodeImageInformation record;
        storeProbe(record, probe);
        // Eleven characters are the blank, hh:mm:ss, the point and one digit, the same form the
        // fixed text gives.
        EXPECT_EQ(record.sDuration().size(), 11);
        EXPECT_EQ(record.i_Duration_In_Seconds(), clip.wholeSeconds);
        // The tolerance covers 30000/1001, which is 29.97003 and is declared as 29.97.
        EXPECT_NEAR(record.f_FPS(), clip.fps, 0.005);
        EXPECT_EQ(probe.description.hasAudio, clip.hasAudio);
        EXPECT_EQ(probe.description.width, clip.width);
        EXPECT_EQ(probe.description.height, clip.height);
    }
}

TEST(MediaProbe, UnreadableFilesAreRecognised)
{
    const QString folder = testenv::freshFolder(QStringLiteral("bad"));
    QFile text(folder + QStringLiteral("/notes.mp4"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a video\n");
    // Closed before the probe, since bytes still in Qt's buffer would not be seen by another
    // process.
    text.close();

    // An MP4 cut short before its index, as an interrupted copy leaves it.
    const QString whole = testenv::makeClip(QStringLiteral("whole.mp4"), 2, QStringLiteral("160x120"));
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile cut(folder + QStringLiteral("/cut.mp4"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(in.read(in.size() / 2));
    cut.close();

    const QString sound = folder + QStringLiteral("/sound.wav");
    testenv::runProgram(testenv::ffmpeg(), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                            QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                            QStringLiteral("-i"), QStringLiteral("sine=duration=1"), sound});

    // Four different reasons to fail: plain text under a video name, a truncated film, sound
    // without a picture, and a path with no file.
    for (const QString &path : {text.fileName(), cut.fileName(), sound, folder + QStringLiteral("/gone.mp4")}) {
        const MediaProbe probe = probeMedia(testenv::ffmpeg(), path);
        EXPECT_FALSE(probe.description.readable) << path.toStdString();
        EXPECT_FALSE(probe.description.error.isEmpty()) << path.toStdString();
        // Even after a failure the rate stays finite and above 0, so code that divides by it needs
        // no check of its own.
        EXPECT_TRUE(std::isfinite(probe.fps) && probe.fps > 0.0f) << path.toStdString();
        EXPECT_TRUE(extractFrame(testenv::ffmpeg(), path, QStringLiteral("00:00:00"), folder + QStringLiteral("/f.bmp"))
                        .isNull())
            << path.toStdString();
    }

    // The missing tool has to be told apart from a bad clip. The file passed here is unreadable
    // too, but the problem named must be the tool.
    const MediaProbe noTool = probeMedia(folder + QStringLiteral("/no-such-ffmpeg"), text.fileName());
    EXPECT_FALSE(noTool.description.readable);
    EXPECT_TRUE(noTool.description.error.contains(QStringLiteral("could not be started")));
    ASSERT_TRUE(noTool.description.problem);
    EXPECT_EQ(noTool.description.problem->code, ProblemCode::ToolNotStarted);
}

TEST(FrameExtraction, MiddleAndFinalFramesOfRealClips)
{
    const QString thumbnails = testenv::freshFolder(QStringLiteral("thumbs"));
    for (const Clip &clip : clips()) {
        SCOPED_TRACE(clip.name);
        // The middle and the final frame go to this same file, which is what puts the replacement
        // to the test.
        const QString frameFile = frameFilePath(thumbnails, clip.path);
        // The clip's suffix stays in the name, so c8.mov gives c8.mov.bmp and an MP4 of the same
        // base name would not share its picture.
        EXPECT_EQ(QFileInfo(frameFile).fileName(), QFileInfo(clip.path).fileName() + QStringLiteral(".bmp"));

        // The middle: seeking before the input gives the very frame that
        // decoding from the start gives.
        const QString middle = timecodeFromSeconds(timeAtPercent(clip.wholeSeconds, 50.0f)).wholeSeconds();
        const QImage fast = extractFrame(testenv::ffmpeg(), clip.path, middle, frameFile);
        ASSERT_FALSE(fast.isNull()) << middle.toStdString();
        EXPECT_EQ(fast.size(), QSize(clip.width, clip.height));
        const QString slowFile = thumbnails + QStringLiteral("/slow.bmp");
        // Without this, a failed run would leave the previous clip's picture to be compared.
        QFile::remove(slowFile);
        runToolAndReadOutput(testenv::ffmpeg(), frameExtractionArgumentsSeekAfterInput(clip.path, middle, slowFile));
        EXPECT_LT(testenv::meanAbsoluteDifference(fast, QImage(slowFile)), 0.5);

        // The final position (the slider at 100) replaces the frame file and
        // shows a real frame, the last one when the position is past it.
        const QString end = timecodeFromSeconds(timeAtPercent(clip.wholeSeconds, 100.0f)).wholeSeconds();
        const QImage last = extractFrame(testenv::ffmpeg(), clip.path, end, frameFile);
        ASSERT_FALSE(last.isNull()) << end.toStdString();
        EXPECT_EQ(last.size(), QSize(clip.width, clip.height));
        // The 0.6 s clip has 0 whole seconds, so both positions fall on its start and the same
        // picture is right. For the other clips fast still holds the middle frame in memory,
        // although its file has been overwritten.
        if (end != middle) {
            EXPECT_GT(testenv::meanAbsoluteDifference(last, fast), 1.0) << "the frame file was not replaced";
        }
        const int frames = frameCount(clip.path);
        const double frameDuration = 1.0 / clip.fps;
        // The last frame begins at (frames - 1) * frameDuration, and a position at or past that
        // shows it: at 8 s the 200 frames of the 25 fps clip give frame 199. Otherwise it is the
        // first frame not before the position: 10 s at 30 fps gives frame 300 of 315. The 1e-6
        // stops a rounding error just above 300 from being raised to 301.
        const int expected = double(clip.wholeSeconds) >= (frames - 1) * frameDuration
                               ? frames - 1
                               : int(std::ceil(clip.wholeSeconds / frameDuration - 1e-6));
        EXPECT_LT(testenv::meanAbsoluteDifference(last, referenceFrame(clip.path, expected)), 0.5)
            << "expected frame " << expected << " of " << frames;
    }
}

TEST(FrameExtraction, FileNamesAreTakenLiterally)
{
    const QString folder = testenv::freshFolder(QStringLiteral("literal"));
    // In an output name ffmpeg reads %d as a picture number, and a leading -y as the option to
    // overwrite; both are ordinary characters here.
    const QString clip = testenv::makeClip(QStringLiteral("50%d -y.mp4"), 1, QStringLiteral("160x120"));
    const QString frameFile = frameFilePath(folder, clip);
    EXPECT_FALSE(extractFrame(testenv::ffmpeg(), clip, QStringLiteral("00:00:00"), frameFile).isNull());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/50%d -y.mp4.bmp")));
    // The count rules out a second picture under a numbered name such as 501 -y.mp4.bmp.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

    // Relative names reach the tool as absolute paths, never as options.
    const QString relative = QStringLiteral("-y.mp4");
    // An absolute path begins with a slash, so the tool cannot take it for an option.
    EXPECT_EQ(describeArguments(relative).at(1), QDir::current().absoluteFilePath(relative));
    EXPECT_EQ(frameCountingArguments(relative).at(1), QDir::current().absoluteFilePath(relative));
    const QStringList extraction = frameExtractionArguments(relative, QStringLiteral("00:00:01"), QStringLiteral("-f.bmp"));
    // The clip stands at 3 and not at 1, because the seek option and its time come before the
    // input.
    EXPECT_EQ(extraction.at(3), QDir::current().absoluteFilePath(relative));
    EXPECT_EQ(extraction.last(), QDir::current().absoluteFilePath(QStringLiteral("-f.bmp")));
}
