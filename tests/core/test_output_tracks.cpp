// What a source carries besides its picture and first sound (a second
// language, subtitles, chapters, title and date) survives the window's job
// and mirlonda-render; and the choice of what each container takes.
#include "job/ConversionEngine.h"
#include "job/Encoding.h"
#include "media/Probe.h"
#include "settings/RecordFields.h"
#include "tests/core/render_test_support.h"
#include "tests/support/ColourPatches.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

// Three seconds with two sound tracks (English, the default; French
// commentary), German text subtitles, two chapters, a title and a date.
QString tracksSource()
{
    const QString folder = testenv::freshFolder(QStringLiteral("tracks-source"));
    writeFile(folder + "/s.srt", "1\n00:00:00,500 --> 00:00:01,500\nHello\n\n2\n00:00:02,000 --> 00:00:02,800\nWorld\n");
    // With a time base of 1/1000 the chapter marks are milliseconds: One runs from 0 to 1.5 s, Two
    // from 1.5 to 3 s.
    writeFile(folder + "/meta.txt", ";FFMETADATA1\ntitle=Tracks test\ncreation_time=2024-05-06T07:08:09.000000Z\n"
                                    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=One\n"
                                    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\ntitle=Two\n");
    const QString out = folder + "/tracks.mkv";
    int status = -1;
    // Inputs are numbered in the order of their -i options: 0 picture, 1 and 2 the tones, 3
    // subtitles, 4 the metadata file. The first four are mapped as streams, while input 4 gives
    // only tags and chapters. Output sounds count from 0 in map order, so a:0 is the 440 Hz tone
    // and a:1 the 880 Hz one; a new input placed before them would shift these numbers.
    testenv::runProgram(
        testenv::ffmpeg(),
        {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=3", "-f", "lavfi", "-i",
         "sine=f=440:d=3", "-f", "lavfi", "-i", "sine=f=880:d=3", "-i", folder + "/s.srt", "-i", folder + "/meta.txt",
         "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-map_metadata", "4", "-map_chapters", "4", "-c:v",
         "libx264", "-preset", "ultrafast", "-c:a", "aac", "-c:s", "srt", "-metadata:s:a:0", "language=eng",
         "-metadata:s:a:1", "language=fra", "-metadata:s:a:1", "title=Commentary", "-metadata:s:s:0", "language=deu",
         "-disposition:a:0", "default", "-disposition:a:1", "0", out},
        &status);
    // An ASSERT cannot be used in a function that returns a value, so after a failure the path is
    // still returned and the caller's checks run on it.
    EXPECT_EQ(status, 0);
    return out;
}

// Checks that `result` kept everything tracksSource() holds.
void expectEverythingKept(const QString &result, const QString &subtitleCodec)
{
    const QString sounds = testenv::probeEntries(result, "stream=codec_name:stream_tags=language", "a");
    EXPECT_EQ(sounds.count("codec_name=aac"), 2) << qPrintable(sounds);
    // indexOf() gives -1 for a missing language, so the first half is needed: a lost English track
    // would otherwise count as standing before the French one.
    EXPECT_TRUE(sounds.indexOf("language=eng") >= 0 && sounds.indexOf("language=eng") < sounds.indexOf("language=fra"))
        << qPrintable(sounds);
    const QString firstSound = testenv::probeEntries(result, "stream_disposition=default", "a:0");
    EXPECT_TRUE(firstSound.contains("default=1")) << qPrintable(firstSound);
    const QString subtitles = testenv::probeEntries(result, "stream=codec_name:stream_tags=language", "s");
    EXPECT_TRUE(subtitles.contains("codec_name=" + subtitleCodec)) << qPrintable(subtitles);
    EXPECT_TRUE(subtitles.contains("language=deu")) << qPrintable(subtitles);
    const QString chapters = testenv::runProgram(testenv::ffprobe(), {"-v", "error", "-show_chapters", "-of", "compact", result});
    // The compact format prints one line for each chapter, beginning with "chapter|", so counting
    // that prefix counts the chapters.
    EXPECT_EQ(chapters.count("chapter|"), 2) << qPrintable(chapters);
    const QString format = testenv::probeEntries(result, "format_tags=title,creation_time");
    EXPECT_TRUE(format.contains("title=Tracks test")) << qPrintable(format);
    // Compared down to the second only, so it does not matter how the fraction is written.
    EXPECT_TRUE(format.contains("creation_time=2024-05-06T07:08:09")) << qPrintable(format);
}

int render(const QStringList &args, QString *err = nullptr)
{
    QProcess p;
    // An empty standard input keeps the renderer and the tools that inherit it from waiting on the
    // terminal.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(MIRLONDA_BINARY_DIR "/mirlonda-render"), args);
    p.waitForFinished(300000);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    // exitCode() means nothing after a crash, so a crash is reported as -1 and cannot pass for 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The window's job on `source` with the settings set by name.
QString runWindowJob(const QString &source, float start, float end, const QList<QPair<QString, QString>> &sets = {})
{
    conversion::Job job;
    job.ffmpegPath = testenv::ffmpeg();
    auto record = std::make_shared<NodeImageInformation>();
    record->setSPath(source);
    storeProbe(*record, probeMedia(job.ffmpegPath, source));
    // The settings are applied after storeProbe(), so nothing the probe stores can replace them.
    // An empty string from setRecordField() means the field was accepted.
    for (const auto &[field, value] : sets)
        EXPECT_EQ(setRecordField(*record, field, value), QString());
    job.record = record;
    job.cutStartPercent = start;
    job.cutEndPercent = end;
    job.outputFolder = testenv::freshFolder("tracks-out");
    job.workFolder = testenv::freshFolder("tracks-work");
    EXPECT_EQ(conversion::problemBeforeStarting(job, {}), QString());
    ConversionEngine engine;
    std::optional<conversion::Outcome> outcome;
    QString message;
    QEventLoop loop;
    QObject::connect(&engine, &ConversionEngine::finished, [&](conversion::Outcome o, const QString &m) {
        outcome = o;
        message = m;
        loop.quit();
    });
    // Gives up after four minutes. The outcome is then still empty, which is unequal to Completed,
    // so the test fails instead of hanging.
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    engine.start(job);
    // If finished arrives before start() returns, quit() was called on a loop not yet running and
    // has no effect. Entering exec() then would wait for the timeout, so it is entered only while
    // there is no outcome.
    if (!outcome)
        loop.exec();
    EXPECT_EQ(outcome, conversion::Outcome::Completed) << qPrintable(message);
    // The job's working files stay as they always were, the two-channel
    // sound among them.
    if (job.hasAudio) {
        const QString wav = testenv::probeEntries(job.workFolder + "/audio.wav", "stream=channels", "a:0");
        EXPECT_TRUE(wav.contains("channels=2")) << qPrintable(wav);
    }
    return engine.state().resultPath;
}

} // namespace

TEST(OutputTracks, TheWindowsJobAndTheRendererKeepEveryTrackChaptersAndMetadata)
{
    const QString source = tracksSource();
    // The numbers are percentages of the source. 99 percent of 3 s ends at 2.97 s, after the last
    // subtitle (2.8 s) and inside the second chapter (from 1.5 s), so the trimmed result must
    // still hold everything the whole one does.
    for (auto [name, start, end] : {std::tuple{"window, whole", 0.0f, 100.0f}, std::tuple{"window, trimmed", 0.0f, 99.0f}}) {
        SCOPED_TRACE(name);
        expectEverythingKept(runWindowJob(source, start, end), "mov_text");
    }
    for (const char *ext : {"mp4", "mkv"}) {
        SCOPED_TRACE(ext);
        const QString out = testenv::freshFolder("tracks-cli") + "/out." + ext;
        QString err;
        ASSERT_EQ(render({"-q", "-o", out, source}, &err), 0) << qPrintable(err);
        // MP4 cannot hold SubRip text, so it is converted to mov_text there, while Matroska keeps
        // it as it is.
        expectEverythingKept(out, QString::fromLatin1(ext) == "mp4" ? "mov_text" : "subrip");
    }
}

TEST(OutputTracks, EachContainerGetsWhatItTakesAndPictureSubtitlesAreLeftOutWithAWarning)
{
    // Written by hand, so no file is probed. The codecs are picked to reach different choices: the
    // PCM sound is copied into MKV but encoded for MP4 and WebM, the Opus sound is copied into all
    // three, and the last stream holds subtitles made of pictures.
    MediaStreams source;
    source.ok = true;
    source.streams = {{0, "video", "h264"},
                      {1, "audio", "pcm_s16le", "eng", {}, true},
                      {2, "audio", "opus", "fra"},
                      {3, "subtitle", "subrip", "deu"},
                      {4, "subtitle", "hdmv_pgs_subtitle", "eng"}};
    struct Case {
        encoding::Container container;
        QStringList expected; // fragments that must stand together in the arguments
    } cases[] = {
        {encoding::Container::Mp4, {"-map 1:1 -c:a:0 aac", "-map 1:2 -c:a:1 copy", "-map 1:3 -c:s:0 mov_text"}},
        {encoding::Container::Mkv, {"-map 1:1 -c:a:0 copy", "-map 1:2 -c:a:1 copy", "-map 1:3 -c:s:0 copy"}},
        {encoding::Container::WebM, {"-map 1:1 -c:a:0 libopus", "-map 1:2 -c:a:1 copy", "-map 1:3 -c:s:0 webvtt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(encoding::containerName(c.container).toStdString());
        // The 1 is the source's input number on the ffmpeg command line. In "-map 1:2 -c:a:1 copy"
        // it is the 1 before the colon, 2 is the stream's index in the source, and a:1 is its
        // place among the output sounds, counted from 0.
        const encoding::KeptStreams kept = encoding::keptStreamArguments(source, 1, {c.container});
        const QString line = kept.arguments.join(' ');
        for (const QString &fragment : c.expected)
            EXPECT_TRUE(line.contains(fragment)) << qPrintable(line);
        // Stream 4 must not be mapped into any container, not even MKV, where the text subtitles
        // are copied unchanged.
        EXPECT_FALSE(line.contains("1:4")) << qPrintable(line);
        // The tags of source stream 2 go to output sound 1, so its language follows it although
        // the numbers differ. Disposition 0 clears the default flag there, leaving the first sound
        // as the only default.
        EXPECT_TRUE(line.contains("-map_metadata:s:a:1 1:s:2 -disposition:a:1 0")) << qPrintable(line);
        // This also fixes the order: the options of one sound are complete before the next -map
        // begins.
        EXPECT_TRUE(line.contains("-disposition:a:0 default -map 1:2")) << qPrintable(line);
        EXPECT_TRUE(line.endsWith("-map_metadata 1 -map_chapters 1")) << qPrintable(line);
        // An ASSERT, because the next line reads warnings[0], which an empty list does not have.
        ASSERT_EQ(kept.warnings.size(), 1);
        EXPECT_TRUE(kept.warnings[0].contains("hdmv_pgs_subtitle")) << qPrintable(kept.warnings[0]);
        EXPECT_EQ(kept.soundTracks, 2);
        EXPECT_EQ(kept.subtitleTracks, 1);
    }
    // Animations keep nothing but the picture.
    EXPECT_TRUE(encoding::keptStreamArguments(source, 1, {encoding::Container::Gif}).arguments.isEmpty());
}

// Repeats the renderer's patch test through runWindowJob(), with the same four sources and the
// same limit of 2.5 levels, so the window's job and the command line are held to one standard.
TEST(OutputColour, TheWindowsJobKeepsThePatchesAtSdAndHd)
{
    // The same three fields the renderer's test sets to zero, here given as name and value pairs
    // for setRecordField().
    const QList<QPair<QString, QString>> neutral = {
        {"f_sharp_Intensity", "0"}, {"f_kuwahara_Radius", "0"}, {"b_Exposure", "0"}};
    struct Case {
        const char *name;
        int width, height;
        const char *matrix;
        bool tagged;
        const char *writtenSpace;
    } cases[] = {{"SD untagged", 640, 480, "bt601", false, "smpte170m"},
                 {"SD tagged", 640, 480, "bt601", true, "smpte170m"},
                 {"HD untagged", 1280, 720, "bt709", false, "bt709"},
                 {"HD tagged", 1280, 720, "bt709", true, "bt709"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = colourtest::patchSource(testenv::freshFolder("job-colour"), c.width, c.height,
                                                       QString::fromLatin1(c.matrix), c.tagged);
        // The whole length is converted, and the result goes to a folder of its own, apart from
        // the source.
        const QString out = runWindowJob(source, 0, 100, neutral);
        QString detail;
        const double error = colourtest::worstPatchError(colourtest::playerFrame(out), &detail);
        EXPECT_LT(error, 2.5) << qPrintable(detail);
        std::printf("[ colour ] window's job, %s: worst patch error %.2f levels\n", c.name, error);
        const QString tags = testenv::probeEntries(out, "stream=color_space,color_range", "v:0");
        EXPECT_TRUE(tags.contains(QStringLiteral("color_space=%1").arg(QLatin1String(c.writtenSpace)))) << qPrintable(tags);
    }
}
