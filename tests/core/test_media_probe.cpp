/*
 * Checks how a media file is described, timed and turned into still pictures, in two layers.
 * Written-out ffprobe JSON goes through parseMediaInfo and describeMedia first, so stream choice,
 * rates, lengths and error codes are checked without running a tool. Real clips then go through
 * probeMedia and extractFrame, and the results are held against each clip's known properties or
 * against reference pictures decoded from the start. The clip list is built once per process and
 * shared by the tests that loop over it, so a test must leave the clip files as they are.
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

// ffprobe's report of a QuickTime file (as "-of json -show_format
// -show_streams" writes it, shortened), with a title that looks like a
// duration: the description never reads free text.
const char *kMovReport = R"({
  "streams": [
    {"index": 0, "codec_name": "h264", "codec_type": "video", "width": 160, "height": 120,
     "sample_aspect_ratio": "1:1", "pix_fmt": "yuv420p", "color_range": "tv", "color_space": "bt709",
     "color_transfer": "bt709", "color_primaries": "bt709", "r_frame_rate": "30000/1001",
     "avg_frame_rate": "30000/1001", "start_time": "0.000000", "duration": "723.423000", "nb_frames": "21681",
     "disposition": {"default": 1, "attached_pic": 0}, "tags": {"language": "und"}},
    {"index": 1, "codec_name": "aac", "codec_type": "audio", "sample_rate": "44100", "channels": 1,
     "channel_layout": "mono", "duration": "723.450000", "disposition": {"default": 1, "attached_pic": 0},
     "tags": {"language": "eng", "title": "Duration: 05:00:00.00"}}
  ],
  "chapters": [{"start_time": "0.000000", "end_time": "360.000000", "tags": {"title": "One"}}],
  "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "start_time": "0.000000", "duration": "723.450000",
             "tags": {"title": "Duration: 05:00:00.00"}}
})";

// QByteArray copies up to the terminating zero, so an empty string becomes an empty report, which
// one of the unreadable cases relies on.
MediaDescription describeReport(const char *json) { return describeMedia(parseMediaInfo(QByteArray(json))); }

// A report of one picture stream with the given fields and a container of 5 s.
QByteArray videoReport(const QString &videoFields)
{
    // The fields are pasted in after a comma, so they must be one or more complete key and value
    // pairs without a trailing comma, or the report would not parse. The container's 5 seconds are
    // the length to fall back on when the stream gives none.
    return QStringLiteral(R"({"streams": [{"index": 0, "codec_type": "video", %1}],
                              "format": {"format_name": "avi", "duration": "5.000000"}})")
        .arg(videoFields)
        .toUtf8();
}

} // namespace

TEST(MediaDescription, ReadsDurationRateSizeSoundAndTracksFromTheReport)
{
    const MediaDescription d = describeReport(kMovReport);
    EXPECT_TRUE(d.readable) << d.error.toStdString();
    // The title's "Duration: 05:00:00.00" is a tag, never the duration.
    EXPECT_EQ(d.sDuration, QStringLiteral(" 00:12:03.4"));
    // 12 * 60 + 3 = 723: the fraction is dropped here, while exactSeconds keeps it.
    EXPECT_EQ(d.wholeSeconds, 723);
    // This is the length in the format block, not the video stream's 723.423, which videoSeconds
    // holds separately.
    EXPECT_DOUBLE_EQ(d.exactSeconds, 723.45);
    EXPECT_NEAR(d.declaredFps, 29.97f, 0.001);
    EXPECT_TRUE(d.hasAudio);
    EXPECT_EQ(d.width, 160);
    EXPECT_EQ(d.height, 120);
    EXPECT_EQ(d.videoStream, 0);
    EXPECT_DOUBLE_EQ(d.videoSeconds, 723.423);
    // The count agrees with the stream's own length and rate: 21681 * 1001 / 30000 = 723.4227
    // seconds.
    EXPECT_EQ(d.videoFrames, 21681);
    // What the output side carries over: colour tags, tracks, chapters.
    const StreamInfo *video = d.info.stream(0);
    // The pointer is dereferenced on the following lines, so a missing stream has to end the test
    // here.
    ASSERT_TRUE(video);
    EXPECT_EQ(video->colour.space, QStringLiteral("bt709"));
    EXPECT_EQ(video->colour.primaries, QStringLiteral("bt709"));
    EXPECT_EQ(video->colour.transfer, QStringLiteral("bt709"));
    EXPECT_EQ(video->colour.range, QStringLiteral("tv"));
    // The picture's height travels with the four colour tags, so the colour record can be used
    // without the stream it came from.
    EXPECT_EQ(video->colour.height, 120);
    const QList<const StreamInfo *> sound = d.info.streamsOf(StreamInfo::Kind::Audio);
    ASSERT_EQ(sound.size(), 1);
    EXPECT_EQ(sound[0]->language, QStringLiteral("eng"));
    EXPECT_EQ(sound[0]->channels, 1);
    EXPECT_EQ(sound[0]->sampleRate, 44100);
    ASSERT_EQ(d.info.chapters.size(), 1);
    EXPECT_EQ(d.info.chapters[0].title, QStringLiteral("One"));
    EXPECT_DOUBLE_EQ(d.info.chapters[0].endSeconds, 360.0);
}

TEST(MediaDescription, StreamFieldVariantsAndGarbageReadWithBounds)
{
    // `fields` goes into the stream object through videoReport; the numbers after it are what
    // describeMedia must give back. Rotation is in degrees.
    struct Case {
        const char *name;
        const char *fields;
        float fps;
        int width, height, sarNum, sarDen, rotation;
    };
    // A rate of 0/0 counts as not declared and gives 0, even where r_frame_rate says 25/1. A
    // missing pixel shape reads as 1:1. The old rotate tag of 270 and a display matrix of -90 end
    // as the same value, since 270 - 360 = -90. In the garbage case each field falls back by
    // itself: the oversized width and the negative height become 0, the shape 1:1, and the report
    // as a whole stays readable.
    const Case cases[] = {
        {"whole rate", R"("width": 641, "height": 361, "avg_frame_rate": "25/1", "sample_aspect_ratio": "1:1")", 25.0f,
         641, 361, 1, 1, 0},
        {"no declared rate", R"("width": 1920, "height": 1080, "avg_frame_rate": "0/0", "r_frame_rate": "25/1")", 0.0f,
         1920, 1080, 1, 1, 0},
        {"wide pixels, turned", R"("width": 720, "height": 480, "avg_frame_rate": "30/1", "sample_aspect_ratio": "32:27",
           "side_data_list": [{"side_data_type": "Display Matrix", "rotation": -90}])",
         30.0f, 720, 480, 32, 27, -90},
        {"old rotate tag", R"("width": 64, "height": 48, "tags": {"rotate": "270"})", 0.0f, 64, 48, 1, 1, -90},
        {"garbage", R"("width": 99999999999999999999999, "height": -5, "avg_frame_rate": "1000000000000000000000/1",
           "sample_aspect_ratio": "x:y", "duration": "1e400", "nb_frames": "100000000000000000000000000000")",
         0.0f, 0, 0, 1, 1, 0},
    };
    for (const Case &c : cases) {
        const MediaDescription d = describeMedia(parseMediaInfo(videoReport(QString::fromUtf8(c.fields))));
        EXPECT_TRUE(d.readable) << c.name;
        EXPECT_FLOAT_EQ(d.declaredFps, c.fps) << c.name;
        EXPECT_EQ(d.width, c.width) << c.name;
        EXPECT_EQ(d.height, c.height) << c.name;
        EXPECT_EQ(d.sarNum, c.sarNum) << c.name;
        EXPECT_EQ(d.sarDen, c.sarDen) << c.name;
        EXPECT_EQ(d.rotationDegrees, c.rotation) << c.name;
        EXPECT_FALSE(d.hasAudio) << c.name;
        // Only the garbage case carries a count, and that one is far beyond 64 bits, so the check
        // asks just that no overflow turned it negative.
        EXPECT_GE(d.videoFrames, 0) << c.name;
        EXPECT_DOUBLE_EQ(d.videoSeconds, 5.0) << c.name; // the container's, when the stream's own is no number
    }
    // Counts of progress reports: bounded, never overflowing.
    EXPECT_EQ(lastFrameCount(QStringLiteral("frame=10000000000000000000000000000 fps=0.0")), std::nullopt);
    // Fifteen digits still fit in 64 bits, so the bound must not cut off a count that is merely
    // large.
    EXPECT_EQ(lastFrameCount(QStringLiteral("frame=999999999999999 fps=1")), 999999999999999);
    // A zero denominator and a negative part give no ratio at all, so a caller that got one can
    // divide by it.
    EXPECT_FALSE(parseRatio(QStringLiteral("30000/0"), QLatin1Char('/')));
    EXPECT_FALSE(parseRatio(QStringLiteral("-1/2"), QLatin1Char('/')));
    EXPECT_EQ(parseRatio(QStringLiteral("30000/1001"), QLatin1Char('/')), std::make_pair(std::int64_t(30000), std::int64_t(1001)));
}

// The picture a player would show, the same in every tool: not a cover,
// the default one, the longest, the first of equals.
TEST(MediaDescription, ChoosesTheVideoStreamAsAPlayerWould)
{
    // `streams` is the inside of the JSON array. `chosen` is the stream's index among all streams,
    // sound included, or -1 when no stream qualifies.
    struct Case {
        const char *name;
        const char *streams;
        int chosen;
    };
    // The Matroska case gives its lengths only as DURATION tags, 0.12 s and 2.08 s. In the case
    // with two default streams the sound of 9 s is the longest of all but does not compete, and
    // the answer is 2, not 1, because the sound stream is counted in the index. In the case of
    // equal lengths neither video stream states one, so order decides. A still image loses even
    // though it is marked as default.
    const Case cases[] = {
        {"cover first (attached picture)",
         R"({"index": 0, "codec_type": "video", "width": 600, "height": 600, "disposition": {"attached_pic": 1}},
            {"index": 1, "codec_type": "video", "width": 160, "height": 120, "duration": "2.0"})",
         1},
        {"cover as a plain track, not default (Matroska)",
         R"({"index": 0, "codec_type": "video", "disposition": {"default": 0}, "tags": {"DURATION": "00:00:00.120000000"}},
            {"index": 1, "codec_type": "video", "disposition": {"default": 1}, "tags": {"DURATION": "00:00:02.080000000"}})",
         1},
        {"both default: the longest",
         R"({"index": 0, "codec_type": "video", "duration": "0.04", "disposition": {"default": 1}},
            {"index": 1, "codec_type": "audio", "duration": "9.0"},
            {"index": 2, "codec_type": "video", "duration": "8.0", "disposition": {"default": 1}})",
         2},
        {"equal lengths: the first",
         R"({"index": 0, "codec_type": "audio"}, {"index": 1, "codec_type": "video"}, {"index": 2, "codec_type": "video"})", 1},
        {"a still image is no picture track",
         R"({"index": 0, "codec_type": "video", "disposition": {"still_image": 1, "default": 1}},
            {"index": 1, "codec_type": "video", "duration": "1.0"})",
         1},
        {"sound and a cover only", R"({"index": 0, "codec_type": "audio"},
            {"index": 1, "codec_type": "video", "disposition": {"attached_pic": 1}})", -1},
    };
    for (const Case &c : cases) {
        const QByteArray json = QStringLiteral(R"({"streams": [%1], "format": {"duration": "9.0"}})")
                                    .arg(QString::fromUtf8(c.streams))
                                    .toUtf8();
        const MediaInfo info = parseMediaInfo(json);
        // Opened and readable are separate: the report with sound and a cover only is opened, yet
        // the description made from it is not readable, because no stream was chosen.
        ASSERT_TRUE(info.opened) << c.name;
        EXPECT_EQ(chooseVideoStream(info), c.chosen) << c.name;
        const MediaDescription d = describeMedia(info);
        EXPECT_EQ(d.readable, c.chosen >= 0) << c.name;
        EXPECT_EQ(d.videoStream, c.chosen) << c.name;
    }
    // The map names input 0 and the index among all streams, so the figure from chooseVideoStream
    // can be passed on unchanged.
    EXPECT_EQ(videoStreamMap(3), (QStringList{QStringLiteral("-map"), QStringLiteral("0:3")}));
    // With nothing chosen no option is added, which leaves the selection to ffmpeg.
    EXPECT_TRUE(videoStreamMap(-1).isEmpty());
}

TEST(MediaDescription, UnreadableInputsGiveAnErrorAndNoFigures)
{
    // `errorPart` is only a piece of the message, so the wording around it may change without
    // breaking the test; the code must match exactly.
    struct Case {
        const char *name;
        const char *text;
        const char *errorPart;
        ProblemCode code;
    };
    // Invalid data keeps the tool's own words in the message, while a missing file gets different
    // wording and its own code. Sound alone parses well but has no picture to show. The last text
    // contains a duration, yet it is not JSON, so no figure may be taken from it.
    const Case cases[] = {
        {"not a video", R"({"error": {"code": -1094995529, "string": "Invalid data found when processing input"}})",
         "Invalid data found when processing input", ProblemCode::VideoUnreadable},
        {"missing", R"({"error": {"code": -2, "string": "No such file or directory"}})", "could not be found",
         ProblemCode::VideoNotFound},
        {"sound only",
         R"({"streams": [{"index": 0, "codec_type": "audio"}], "format": {"format_name": "wav", "duration": "1.0"}})",
         "no video", ProblemCode::NoVideoPicture},
        {"no report at all", "", "could not be read", ProblemCode::VideoUnreadable},
        {"not JSON", "Duration: 00:00:05.00", "could not be read", ProblemCode::VideoUnreadable},
    };
    for (const Case &c : cases) {
        const MediaDescription d = describeReport(c.text);
        EXPECT_FALSE(d.readable) << c.name;
        EXPECT_TRUE(d.error.contains(QString::fromUtf8(c.errorPart))) << c.name << ": " << d.error.toStdString();
        // The problem is dereferenced next, so an empty one has to end the test.
        ASSERT_TRUE(d.problem) << c.name;
        EXPECT_EQ(d.problem->code, c.code) << c.name;
        // The text must be the one describe() makes from the problem, so that message and code
        // cannot drift apart.
        EXPECT_EQ(describe(*d.problem), d.error) << c.name;
        // This matters for the sound-only report: it states a duration of 1.0, but an unreadable
        // description must not pass on any figure.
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
    // The last report wins, so the start-up line's count of 1 is passed over, and the closing
    // summary line without a count does not disturb the result.
    EXPECT_EQ(lastFrameCount(counting), 103328);
    EXPECT_EQ(lastFrameCount(QStringLiteral("frame=  315 fps=0.0")), 315);
    EXPECT_EQ(lastFrameCount(QStringLiteral("no reports")), std::nullopt);

    // declaredFps is left unset so that the count decides: 315 / 10.5 = 30 and 15 / 0.6 = 25.
    // Whole seconds would give 31.5 for the first and a division by zero for the second.
    MediaDescription d;
    d.readable = true;
    d.exactSeconds = 10.5;
    EXPECT_FLOAT_EQ(chooseFrameRate(d, 315), 30.0f); // the exact duration, not 10 whole seconds
    d.exactSeconds = 0.6;
    EXPECT_FLOAT_EQ(chooseFrameRate(d, 15), 25.0f);
    d.declaredFps = 29.97f;
    EXPECT_FLOAT_EQ(chooseFrameRate(d, 1), 29.97f);  // the declared rate wins over a count

    // Neither a length nor a declared rate is known here. A plain division would give infinity for
    // 5 frames and no number at all for 0, so the choice must fall back to a usable positive rate.
    MediaDescription nothing;
    for (std::int64_t count : {0, 5}) {
        const float rate = chooseFrameRate(nothing, count);
        EXPECT_TRUE(std::isfinite(rate) && rate > 0.0f) << count;
    }
}

// ---- Real clips ----

namespace {

// The values a probe of the clip must report. wholeSeconds is cut, not rounded: 10.5 s is listed
// as 10 and 0.6 s as 0.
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
    // The crop takes one column and one row off 642x362. exact=1 keeps ffmpeg from rounding the
    // size to what subsampled colour allows, which would lose the odd numbers.
    const QString path = testenv::freshFolder(QStringLiteral("odd")) + QStringLiteral("/odd.mp4");
    // Starts as a failure, so a run that never sets the status does not pass for a success.
    int status = -1;
    testenv::runProgram(testenv::ffmpeg(),
                        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=642x362:rate=25:duration=2"), QStringLiteral("-vf"),
                         QStringLiteral("crop=641:361:0:0:exact=1,format=yuv444p"), QStringLiteral("-c:v"),
                         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), path},
                        &status);
    EXPECT_EQ(status, 0);
    return path;
}

QList<Clip> clips()
{
    // Static, so the clips are made on the first call and later calls get the same files. The last
    // argument of makeClip follows the sound: 2 for stereo, 1 for mono, 0 for silent.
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
    const QString file = testenv::freshFolder(QStringLiteral("ref")) + QStringLiteral("/ref.bmp");
    // No seek option is given, so n counts every decoded frame from 0. The comma inside eq() needs
    // its backslash because a bare comma would separate two filters.
    testenv::runProgram(testenv::ffmpeg(), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                            QStringLiteral("error"), QStringLiteral("-i"), clip, QStringLiteral("-vf"),
                                            QStringLiteral("select=eq(n\\,%1)").arg(index), QStringLiteral("-vframes"),
                                            QStringLiteral("1"), file});
    return QImage(file);
}

int frameCount(const QString &clip)
{
    const QString out = testenv::probeEntries(clip, QStringLiteral("stream=nb_frames"), QStringLiteral("v:0"));
    // Takes what follows the first equals sign, so "nb_frames=200" gives 200; text that is not a
    // number gives 0.
    return out.section(QLatin1Char('='), 1).trimmed().toInt();
}

} // namespace

TEST(MediaProbe, RealClips)
{
    for (const Clip &clip : clips()) {
        SCOPED_TRACE(clip.name);
        const MediaProbe probe = probeMedia(testenv::ffmpeg(), clip.path);
        ASSERT_TRUE(probe.description.readable) << probe.description.error.toStdString();
        // The list includes a name with blanks, a dash and umlauts, so this also shows that the
        // path reached the tool and came back undamaged.
        EXPECT_TRUE(probe.toolText.contains(QFileInfo(clip.path).fileName()));

        NodeImageInformation record;
        storeProbe(record, probe);
        // Eleven characters are the leading blank and ten for the form 00:12:03.4, the same text
        // the description gives.
        EXPECT_EQ(record.sDuration().size(), 11);
        EXPECT_EQ(record.i_Duration_In_Seconds(), clip.wholeSeconds);
        // The tolerance covers 30000/1001 = 29.97003 against the listed 29.97.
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
    // QFile buffers what is written, so without closing, the tool could find an empty file instead
    // of the text.
    text.close();

    // An MP4 cut short before its index, as an interrupted copy leaves it.
    const QString whole = testenv::makeClip(QStringLiteral("whole.mp4"), 2, QStringLiteral("160x120"));
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile cut(folder + QStringLiteral("/cut.mp4"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Half of the bytes keeps the start of the file, so it still looks like an MP4 but cannot be
    // decoded.
    cut.write(in.read(in.size() / 2));
    cut.close();

    // A sound file that ffmpeg reads without trouble; it counts as unreadable here only because it
    // has no picture.
    const QString sound = folder + QStringLiteral("/sound.wav");
    testenv::runProgram(testenv::ffmpeg(), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                            QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                            QStringLiteral("-i"), QStringLiteral("sine=duration=1"), sound});

    // The last path is never created, so it stands for a file that has gone.
    for (const QString &path : {text.fileName(), cut.fileName(), sound, folder + QStringLiteral("/gone.mp4")}) {
        const MediaProbe probe = probeMedia(testenv::ffmpeg(), path);
        EXPECT_FALSE(probe.description.readable) << path.toStdString();
        EXPECT_FALSE(probe.description.error.isEmpty()) << path.toStdString();
        // Even a failed probe must carry a finite, positive rate, so later arithmetic with it
        // stays defined.
        EXPECT_TRUE(std::isfinite(probe.fps) && probe.fps > 0.0f) << path.toStdString();
        EXPECT_TRUE(extractFrame(testenv::ffmpeg(), path, QStringLiteral("00:00:00"), folder + QStringLiteral("/f.bmp"))
                        .isNull())
            << path.toStdString();
    }

    // The input exists this time and only the tool is missing, so the problem must name the tool
    // and not blame the file.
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
        // The clip's whole file name is kept and .bmp added, so c8.mov becomes c8.mov.bmp and
        // would not collide with a c8.mp4 in the same folder.
        const QString frameFile = frameFilePath(thumbnails, clip.path);
        EXPECT_EQ(QFileInfo(frameFile).fileName(), QFileInfo(clip.path).fileName() + QStringLiteral(".bmp"));

        // The middle: seeking before the input gives the very frame that
        // decoding from the start gives.
        const QString middle = timecodeFromSeconds(timeAtPercent(clip.wholeSeconds, 50.0f)).wholeSeconds();
        const QImage fast = extractFrame(testenv::ffmpeg(), clip.path, middle, frameFile);
        ASSERT_FALSE(fast.isNull()) << middle.toStdString();
        EXPECT_EQ(fast.size(), QSize(clip.width, clip.height));
        const QString slowFile = thumbnails + QStringLiteral("/slow.bmp");
        // The same file serves every clip, so without removing it a failed run would be compared
        // with the picture of the clip before.
        QFile::remove(slowFile);
        runToolAndReadOutput(testenv::ffmpeg(), frameExtractionArgumentsSeekAfterInput(clip.path, middle, slowFile));
        // Below 0.5 counts as the same picture; pictures from two different positions must differ
        // by more than 1.0 further down.
        EXPECT_LT(testenv::meanAbsoluteDifference(fast, QImage(slowFile)), 0.5);

        // The final position (the slider at 100) replaces the frame file and
        // shows a real frame, the last one when the position is past it.
        const QString end = timecodeFromSeconds(timeAtPercent(clip.wholeSeconds, 100.0f)).wholeSeconds();
        const QImage last = extractFrame(testenv::ffmpeg(), clip.path, end, frameFile);
        ASSERT_FALSE(last.isNull()) << end.toStdString();
        EXPECT_EQ(last.size(), QSize(clip.width, clip.height));
        // The 0.6 s clip has 0 for both positions, so both pictures are the same frame and cannot
        // show a replacement.
        if (end != middle) {
            EXPECT_GT(testenv::meanAbsoluteDifference(last, fast), 1.0) << "the frame file was not replaced";
        }
        const int frames = frameCount(clip.path);
        const double frameDuration = 1.0 / clip.fps;
        // Frame n starts at n / fps. The 8 s clip has 200 frames and the last starts at 7.96 s, so
        // position 8 is past it and frame 199 is expected. The 10.5 s clip has 315 frames, the
        // last at about 10.47 s, so position 10 gives frame 300. The small amount taken off before
        // rounding up keeps a quotient a hair above 300 from becoming 301.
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
    // The name has a number pattern, a blank and something that looks like an option. ffmpeg reads
    // %d in a picture's output name as a counter unless told otherwise, which would write "501
    // -y.mp4.bmp".
    const QString clip = testenv::makeClip(QStringLiteral("50%d -y.mp4"), 1, QStringLiteral("160x120"));
    const QString frameFile = frameFilePath(folder, clip);
    EXPECT_FALSE(extractFrame(testenv::ffmpeg(), clip, QStringLiteral("00:00:00"), frameFile).isNull());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/50%d -y.mp4.bmp")));
    // Exactly one file, so no numbered picture was written beside the expected one.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

    // Relative names reach the tool as absolute paths, never as options.
    const QString relative = QStringLiteral("-y.mp4");
    // A leading dash would make ffmpeg take the name for an option; an absolute path starts with a
    // slash.
    EXPECT_EQ(mediaInfoArguments(relative).last(), QDir::current().absoluteFilePath(relative));
    EXPECT_EQ(frameCountingArguments(relative, 0).last(), QDir::current().absoluteFilePath(relative));
    const QStringList extraction = frameExtractionArguments(relative, QStringLiteral("00:00:01"), QStringLiteral("-f.bmp"));
    // The input path is checked by its position, so an option added in front of it means this
    // index has to move too.
    EXPECT_EQ(extraction.at(3), QDir::current().absoluteFilePath(relative));
    EXPECT_EQ(extraction.last(), QDir::current().absoluteFilePath(QStringLiteral("-f.bmp")));
}
