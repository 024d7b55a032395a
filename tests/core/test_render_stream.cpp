#include "effects/FrameEffectChain.h"
#include "effects/TemporalSteadying.h"
#include "job/StreamRender.h"
#include "media/PixelFormats.h"
#include "media/MediaStreams.h"
#include "media/ToolLocator.h"
#include "tests/core/render_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>


namespace {

using namespace rendertest;

// Range, pixel shape, overwrite, cancel and encoder settings keep the job's own defaults, so a
// test that depends on one of them has to set it after this call.
StreamRenderJob jobFor(const QString &input, const QString &output, int w, int h, float fps, bool audio)
{
    StreamRenderJob job;
    job.ffmpegPath = testenv::ffmpeg();
    job.inputPath = input;
    job.outputPath = output;
    job.width = w;
    job.height = h;
    job.fps = fps;
    job.hasAudio = audio;
    job.jobs = 2;
    return job;
}

QByteArray toolOutput(const QStringList &arguments)
{
    int status = -1;
    QByteArray errors;
    const QByteArray output = testenv::runProgramBytes(testenv::ffmpeg(), arguments, {}, &status, &errors);
    EXPECT_EQ(status, 0) << errors.constData();
    return output;
}

} // namespace

TEST(RenderStream, ArgumentsSeekBeforeTheInputAndKeepTheRate)
{
    StreamRenderJob job = jobFor("/v/in.mov", "/v/out.mp4", 641, 361, 30000.0f / 1001.0f, true);
    job.startSeconds = 1.5;
    job.durationSeconds = 2.25;
    const QStringList dec = decodeArguments(job);
    // The decoder starts the steadying's lead frames earlier, and decodes
    // them on top of the range.
    const double lead = effects::kSteadyingFrames * 1001.0 / 30000.0;
    EXPECT_EQ(leadFrameCount(job), effects::kSteadyingFrames);
    EXPECT_LT(dec.indexOf("-ss"), dec.indexOf("-i"));
    EXPECT_EQ(dec.at(dec.indexOf("-ss") + 1), QString::number(1.5 - lead, 'f', 6));
    EXPECT_EQ(dec.at(dec.indexOf("-t") + 1), QString::number(2.25 + lead, 'f', 6));
    EXPECT_EQ(dec.at(dec.indexOf("-r") + 1), "30000/1001");
    EXPECT_EQ(dec.at(dec.indexOf("-fps_mode") + 1), "cfr");
    EXPECT_EQ(dec.first(), "-nostdin");
    const QStringList enc = encodeArguments(job, "/v/tmp.part");
    EXPECT_EQ(enc.at(enc.indexOf("-framerate") + 1), "30000/1001");
    EXPECT_EQ(enc.at(enc.indexOf("-vf") + 1), "pad=642:362:0:0:black");
    job.sarNum = 32;
    job.sarDen = 27;
    const QStringList anamorphic = encodeArguments(job, "/v/tmp.part");
    EXPECT_EQ(anamorphic.at(anamorphic.indexOf("-vf") + 1), "pad=642:362:0:0:black,setsar=32/27");
    job.sarNum = job.sarDen = 1;
    // The sound comes from the same range of the source.
    const int audioInput = enc.lastIndexOf("-i");
    EXPECT_EQ(enc.at(audioInput + 1), "/v/in.mov");
    EXPECT_EQ(enc.mid(audioInput - 4, 4), (QStringList{"-ss", "1.500000", "-t", "2.250000"}));
    EXPECT_EQ(enc.last(), "/v/tmp.part");

    EXPECT_EQ(frameRateText(25.0f), "25");
    EXPECT_EQ(frameRateText(23.976f), "24000/1001");
    EXPECT_EQ(frameRateText(12.5f), "12.500000");
    job.hasAudio = false;
    job.width = 640;
    job.height = 360;
    EXPECT_EQ(encodeArguments(job, "t").indexOf("-vf"), -1);
    // The source is read for its metadata and chapters even without sound.
    EXPECT_EQ(encodeArguments(job, "t").count("-i"), 2);
}

TEST(RenderStream, RendersEveryFrameInOrderWithTheSound)
{
    const QString clip = testenv::makeClip("stream.mp4", 2.0, "160x120", "25", 2);
    const QString out = testenv::freshFolder("stream") + "/out.mp4";
    StreamRenderJob job = jobFor(clip, out, 160, 120, 25.0f, true);
    job.settings.setF_Saturation(0.0f);
    std::int64_t lastProgress = 0;
    job.onProgress = [&](std::int64_t done) { lastProgress = done; };
    const StreamRenderResult r = streamRender(job);
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    // 2 seconds at 25 frames a second make 50 frames; the last progress report must reach the same
    // count.
    EXPECT_EQ(r.frames, 50);
    EXPECT_EQ(lastProgress, 50);
    const QString v = testenv::probeEntries(out, "stream=codec_name,pix_fmt,width,height,nb_frames,duration", "v:0");
    EXPECT_TRUE(v.contains("codec_name=h264")) << qPrintable(v);
    EXPECT_TRUE(v.contains("pix_fmt=yuv420p"));
    EXPECT_EQ(entry(v, "width"), 160);
    EXPECT_EQ(entry(v, "nb_frames"), 50);
    const QString a = testenv::probeEntries(out, "stream=codec_name,duration", "a:0");
    EXPECT_TRUE(a.contains("codec_name=aac")) << qPrintable(a);
    // AAC stores sound in blocks of fixed length, so its duration need not match the video's
    // exactly.
    EXPECT_NEAR(entry(a, "duration"), entry(v, "duration"), 0.1);
    // Only the result is left in the folder.
    EXPECT_EQ(filesIn(QFileInfo(out).path()), QStringList{"out.mp4"});
}

// The frames reach the encoder's pipe as yuv420p, converted by the workers:
// what the encoder gets is exactly the direct conversion of the decoded
// frames through the effect chain, each with the frames before it (the
// encoder is made lossless here to see it), in order, with several workers
// and split conversions.
TEST(RenderStream, FramesThroughTheYuvPipeEqualTheDirectConversion)
{
    const int w = 160, h = 120;
    const QString clip = testenv::makeClip("exact.mp4", 0.4, "160x120", "25", 0);
    const QString out = testenv::freshFolder("exact") + "/exact.mp4";
    StreamRenderJob job = jobFor(clip, out, w, h, 25.0f, false);
    job.jobs = 3;
    job.threads = 6;
    job.encoder.crf = 0; // lossless in 8 bits
    job.encoder.preset = "ultrafast";
    const StreamRenderResult r = streamRender(job);
    ASSERT_TRUE(r.ok) << qPrintable(r.error);

    const std::size_t bytes = yuv420pFrameBytes(w, h), decodedBytes = std::size_t(w) * h * 4;
    const QByteArray decoded = toolOutput(decodeArguments(job));
    const QByteArray written = toolOutput(
        {"-nostdin", "-v", "error", "-i", out, "-f", "rawvideo", "-pix_fmt", "yuv420p", "pipe:1"});
    ASSERT_EQ(std::size_t(decoded.size()), 10 * decodedBytes);
    ASSERT_EQ(std::size_t(written.size()), 10 * bytes);
    std::vector<uchar> direct(bytes);
    const auto pictureAt = [&](std::size_t i) {
        return QImage(reinterpret_cast<const uchar *>(decoded.constData()) + i * decodedBytes, w, h, w * 4,
                      QImage::Format_RGB32);
    };
    for (std::size_t i = 0; i < 10; ++i) {
        std::vector<QImage> previous;
        for (std::size_t k = 1; k <= std::size_t(effects::kSteadyingFrames) && k <= i; ++k)
            previous.push_back(pictureAt(i - k));
        rgb32ToYuv420p(frameEffectChain(pictureAt(i), previous, job.settings), direct.data(), 1);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(direct.data()), qsizetype(bytes)),
                  written.mid(qsizetype(i * bytes), qsizetype(bytes)))
            << "frame " << i;
    }
}

// A render that starts inside the video (a trim, a farm's segment) decodes
// the frames before its first one for the steadying alone: its frames are
// exactly those of the whole render from there on, the first one included,
// which is not the look of that frame alone. The clip has grain, which the
// steadying takes out where the picture stands still.
TEST(RenderStream, ARenderStartingInsideTheVideoGivesTheWholeRendersFrames)
{
    const int w = 160, h = 120, frames = 12, first = 5;
    const QString folder = testenv::freshFolder("inside");
    const QString clip = folder + "/grain.mkv";
    int status = -1;
    testenv::runProgram(testenv::ffmpeg(),
                        {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                         QStringLiteral("testsrc2=size=%1x%2:rate=25,noise=alls=5:allf=t").arg(w).arg(h), "-frames:v",
                         QString::number(frames), "-c:v", "ffv1", clip},
                        &status);
    ASSERT_EQ(status, 0);
    const std::size_t bytes = yuv420pFrameBytes(w, h);
    struct Part {
        const char *name;
        std::int64_t frameLimit; // 0: to the end
    };
    QByteArray whole;
    for (const Part part : {Part{"whole", 0}, Part{"trim", 0}, Part{"segment", 3}}) {
        SCOPED_TRACE(part.name);
        const QString out = folder + "/" + part.name + ".mp4";
        StreamRenderJob job = jobFor(clip, out, w, h, 25.0f, false);
        job.settings.setU_Type(2);
        job.encoder.crf = 0; // lossless in 8 bits
        job.encoder.preset = "ultrafast";
        job.jobs = 3;
        const bool inside = std::string(part.name) != "whole";
        if (inside) // where keepRange and the segments put a start: just before the frame
            job.startSeconds = (first - kSeekLeadFrames) / 25.0;
        job.frameLimit = part.frameLimit;
        const StreamRenderResult r = streamRender(job);
        ASSERT_TRUE(r.ok) << qPrintable(r.error);
        const QByteArray got =
            toolOutput({"-nostdin", "-v", "error", "-i", out, "-f", "rawvideo", "-pix_fmt", "yuv420p", "pipe:1"});
        if (!inside) {
            ASSERT_EQ(std::size_t(got.size()), frames * bytes);
            whole = got;
            continue;
        }
        const std::int64_t count = part.frameLimit ? part.frameLimit : frames - first;
        ASSERT_EQ(std::size_t(got.size()), std::size_t(count) * bytes);
        EXPECT_EQ(got, whole.mid(qsizetype(first * bytes), got.size()));

        // Not what the first frame gives without the frames before it.
        StreamRenderJob single = job;
        single.frameLimit = 1;
        const QByteArray decoded = toolOutput(decodeArguments(single));
        ASSERT_EQ(decoded.size(), qsizetype(effects::kSteadyingFrames + 1) * w * h * 4);
        const QImage alone(reinterpret_cast<const uchar *>(decoded.constData()) + effects::kSteadyingFrames * w * h * 4,
                           w, h, w * 4, QImage::Format_RGB32);
        std::vector<uchar> direct(bytes);
        rgb32ToYuv420p(frameEffectChain(alone, job.settings), direct.data(), 1);
        EXPECT_NE(QByteArray(reinterpret_cast<const char *>(direct.data()), qsizetype(bytes)), got.left(qsizetype(bytes)));
    }
}

TEST(RenderStream, OddSizesArePaddedToEven)
{
    const QString clip = testenv::makeClip("odd.mp4", 1.0, "641x361", "10", 0);
    const QString out = testenv::freshFolder("odd") + "/odd.mp4";
    const StreamRenderResult r = streamRender(jobFor(clip, out, 641, 361, 10.0f, false));
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    const QString v = testenv::probeEntries(out, "stream=width,height", "v:0");
    // yuv420p keeps one colour sample for each block of two by two pixels, so an odd side is
    // extended by one pixel instead of being cut.
    EXPECT_EQ(entry(v, "width"), 642);
    EXPECT_EQ(entry(v, "height"), 362);
    EXPECT_EQ(testenv::probeEntries(out, "stream=index", "a"), QString());
}

TEST(RenderStream, CancelAndFailureLeaveNoFileAndNoChild)
{
    const QString clip = testenv::makeClip("cancel.mp4", 6.0, "320x240", "25", 2);
    const QString folder = testenv::freshFolder("cancel");
    std::atomic<bool> cancel{false};
    StreamRenderJob job = jobFor(clip, folder + "/c.mp4", 320, 240, 25.0f, true);
    job.jobs = 1;
    // The job holds just the address of the flag, and the callback below captures it by reference,
    // so it must live until streamRender has returned.
    job.cancel = &cancel;
    job.onProgress = [&](std::int64_t done) {
        if (done > 0)
            cancel = true;
    };
    const StreamRenderResult r = streamRender(job);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    // The whole clip would be 6 * 25 = 150 frames; fewer shows that the render stopped early.
    EXPECT_LT(r.frames, 150);
    // Listing the folder also catches a partial file left under a temporary name, which a check
    // for c.mp4 would miss.
    EXPECT_EQ(filesIn(folder), QStringList());
    EXPECT_EQ(childrenOf(::getpid()), QStringList());

    // A file that is no video: the decoder fails and says why.
    const QString text = folder + "/notes.mp4";
    ASSERT_TRUE(writeFile(text, "not a video\n"));
    const StreamRenderResult bad = streamRender(jobFor(text, folder + "/n-out.mp4", 160, 120, 25.0f, false));
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.cancelled);
    EXPECT_TRUE(bad.error.startsWith("decoding failed")) << qPrintable(bad.error);
    // With the tool's own words.
    EXPECT_TRUE(bad.error.contains("Invalid data found")) << qPrintable(bad.error);
    // The input stays; neither the output nor a partial file has joined it.
    EXPECT_EQ(filesIn(folder), QStringList{"notes.mp4"});
    EXPECT_EQ(childrenOf(::getpid()), QStringList());
}

TEST(RenderStream, NeverReplacesAFileUnlessAsked)
{
    const QString clip = testenv::makeClip("keep.mkv", 0.4, "160x120", "10", 0);
    const QString folder = testenv::freshFolder("keep");
    const QString existing = folder + "/keep.mp4";
    ASSERT_TRUE(writeFile(existing, "precious"));
    StreamRenderJob job = jobFor(clip, existing, 160, 120, 10.0f, false);
    StreamRenderResult r = streamRender(job);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("already exists")) << qPrintable(r.error);
    EXPECT_EQ(readFile(existing), QByteArray("precious"));
    EXPECT_EQ(filesIn(folder), QStringList{"keep.mp4"});
    job.overwrite = true;
    r = streamRender(job);
    EXPECT_TRUE(r.ok) << qPrintable(r.error);
    // The old content was 8 bytes, so a size above 100 shows that it was replaced.
    EXPECT_GT(QFileInfo(existing).size(), 100);
}

// Sources in 8-bit planar YUV with BT.601 or BT.709, of either range, tagged
// or not, are handed over by the decoder as they are and made RGB by the
// workers: the pictures the look gets are those the decoder's own
// conversion gives (the plan's matrix and range), within one level. Other
// sources (10 bits, an odd edge, another matrix) keep the decoder's RGB.
TEST(RenderStream, WorkersMakeTheDecodersRgbFromTheSourcesOwnYuv)
{
    const QString folder = testenv::freshFolder("own-yuv");
    struct Case {
        const char *name;
        int w, h;
        QStringList encode;   // after the pattern: its conversion and tags
        const char *yuv;      // the decoder's format, empty: bgra
    };
    const QString pattern = "testsrc2=size=%1x%2:rate=10,noise=alls=20:allf=t";
    const Case cases[] = {
        {"untagged SD (BT.601)", 320, 240, {"-vf", "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p"}, "yuv420p"},
        {"untagged HD (BT.709)", 1280, 720, {"-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p"}, "yuv420p"},
        {"tagged BT.709 at SD", 320, 240,
         {"-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-colorspace", "bt709", "-color_range", "tv"},
         "yuv420p"},
        {"tagged BT.601 full range at HD", 1280, 720,
         {"-vf", "scale=out_color_matrix=bt601:out_range=pc,format=yuv420p", "-colorspace", "smpte170m", "-color_range", "pc"},
         "yuvj420p"}, // as H.264's decoder names a full-range picture
        {"JPEG-style pixels (full range by format)", 320, 240,
         {"-vf", "scale=out_color_matrix=bt601:out_range=pc,format=yuvj420p"}, "yuvj420p"},
        {"4:4:4 BT.709", 320, 240,
         {"-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv444p", "-colorspace", "bt709"}, "yuv444p"},
        {"10 bits", 320, 240, {"-vf", "format=yuv420p10le"}, ""},
        {"odd width", 321, 240, {"-vf", "format=yuv420p"}, ""},
        {"SMPTE 240M matrix", 320, 240,
         {"-vf", "scale=out_color_matrix=smpte240m,format=yuv420p", "-colorspace", "smpte240m"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString clip = folder + QString("/%1.mp4").arg(&c - cases);
        int status = -1;
        testenv::runProgram(testenv::ffmpeg(),
                            QStringList{"-nostdin", "-v", "error", "-f", "lavfi", "-i", pattern.arg(c.w).arg(c.h), "-frames:v", "3"}
                                + c.encode + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", clip},
                            &status);
        ASSERT_EQ(status, 0);
        StreamRenderJob job = jobFor(clip, folder + "/unused.mp4", c.w, c.h, 10.0f, false);
        job.streams = probeMediaStreams(testenv::ffprobe(), clip);
        ASSERT_TRUE(job.streams.ok) << qPrintable(job.streams.error);
        job.colour = colourPlan(job.streams.colour);
        const DecodedFrames frames = decodedFrames(job);
        EXPECT_EQ(frames.pixelFormat, *c.yuv ? QString(c.yuv) : QString("bgra"));
        if (!frames.yuv)
            continue;
        StreamRenderJob rgbJob = job;
        rgbJob.decoderMakesRgb = true;
        ASSERT_FALSE(decodedFrames(rgbJob).yuv);
        const QByteArray own = toolOutput(decodeArguments(job)), rgb = toolOutput(decodeArguments(rgbJob));
        const std::size_t bgraBytes = std::size_t(c.w) * c.h * 4;
        ASSERT_EQ(std::size_t(own.size()), 3 * frames.frameBytes());
        ASSERT_EQ(std::size_t(rgb.size()), 3 * bgraBytes);
        QImage buffer;
        int worst = 0;
        for (int i = 0; i < 3; ++i) {
            const QImage picture = frames.picture(own.mid(qsizetype(i * frames.frameBytes()), qsizetype(frames.frameBytes())), &buffer, 3);
            const uchar *theirs = reinterpret_cast<const uchar *>(rgb.constData()) + i * bgraBytes;
            for (int y = 0; y < c.h; ++y)
                for (std::size_t b = 0; b < std::size_t(c.w) * 4; ++b)
                    if (b % 4 != 3)
                        worst = std::max(worst, std::abs(int(picture.constScanLine(y)[b]) - int(theirs[y * c.w * 4 + b])));
        }
        EXPECT_LE(worst, 1);
    }
}
