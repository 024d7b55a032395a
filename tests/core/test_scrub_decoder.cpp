#include "media/ScrubDecoder.h"
#include "preview/LatestRequest.h"
#include "preview/ScrubLook.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// 20 seconds at 5 frames a second; MPEG-4 in AVI puts a keyframe every 12
// frames (every 2.4 seconds).
QString keyframeClip()
{
    return testenv::makeClip(QStringLiteral("scrub.avi"), 20, QStringLiteral("160x120"), QStringLiteral("5"), 0);
}

bool waitFinished(const ScrubDecoder &decoder)
{
    for (int i = 0; i < 3000 && !decoder.finished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return decoder.finished();
}

// Frame `n` of the clip, decoded in full, as RGB32.
QImage decodedFrame(const QString &clip, int n)
{
    const QByteArray bytes = testenv::runProgramBytes(
        testenv::ffmpeg(), {"-nostdin", "-v", "error", "-i", clip, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(n),
                            "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "pipe:1"});
    if (bytes.size() != 160 * 120 * 4)
        return {};
    QImage image(160, 120, QImage::Format_RGB32);
    std::memcpy(image.bits(), bytes.constData(), size_t(bytes.size()));
    return image;
}

} // namespace

TEST(ScrubDecoder, HoldsTheKeyframesOnAGridOfSlots)
{
    ScrubDecoder decoder;
    ASSERT_TRUE(decoder.start(testenv::ffmpeg(), keyframeClip(), 20, QSize(160, 120)));
    ASSERT_TRUE(waitFinished(decoder));
    EXPECT_EQ(decoder.pictureSize(), QSize(160, 120)); // never enlarged
    EXPECT_DOUBLE_EQ(decoder.slotsPerSecond(), 5.0);
    EXPECT_GE(decoder.filledSlots(), 90);
    EXPECT_LE(decoder.filledSlots(), 101);
    // Nine keyframes: the repeated slots share them.
    EXPECT_GE(decoder.distinctPictures(), 8);
    EXPECT_LE(decoder.distinctPictures(), 10);

    // The slot at 4.8 s is the keyframe there (frame 24); the slots before
    // it up to the next keyframe hold one picture.
    const QImage keyframe = decodedFrame(keyframeClip(), 24);
    ASSERT_FALSE(keyframe.isNull());
    EXPECT_LT(testenv::meanAbsoluteDifference(decoder.pictureAt(4.8), keyframe), 1.0);
    EXPECT_EQ(decoder.pictureAt(5.0).cacheKey(), decoder.pictureAt(4.8).cacheKey());
    EXPECT_NE(decoder.pictureAt(0).cacheKey(), decoder.pictureAt(4.8).cacheKey());
    // Outside the video: the first and the last slot.
    EXPECT_EQ(decoder.pictureAt(-3).cacheKey(), decoder.pictureAt(0).cacheKey());
    EXPECT_EQ(decoder.pictureAt(1e12).cacheKey(), decoder.pictureAt(19.9).cacheKey());
    EXPECT_FALSE(decoder.pictureAt(std::nan("")).isNull());

    decoder.stop();
    EXPECT_TRUE(decoder.pictureAt(4.8).isNull());
}

TEST(ScrubDecoder, SizesAndRatesKeepMemoryBounded)
{
    EXPECT_EQ(ScrubDecoder::pictureSizeFor(QSize(1920, 1080), QSize(480, 270)), QSize(480, 270));
    EXPECT_EQ(ScrubDecoder::pictureSizeFor(QSize(1080, 1920), QSize(480, 270)), QSize(150, 270)); // portrait
    EXPECT_EQ(ScrubDecoder::pictureSizeFor(QSize(321, 241), QSize(480, 270)), QSize(320, 240));   // even sides
    EXPECT_TRUE(ScrubDecoder::pictureSizeFor(QSize(), QSize(480, 270)).isEmpty());
    EXPECT_DOUBLE_EQ(ScrubDecoder::slotRateFor(10), 5.0);
    EXPECT_DOUBLE_EQ(ScrubDecoder::slotRateFor(3600), 300.0 / 3600);
    EXPECT_DOUBLE_EQ(ScrubDecoder::slotRateFor(0), 5.0);
}

TEST(ScrubDecoder, AFileThatIsNoVideoGivesNoPictures)
{
    ScrubDecoder decoder;
    const QString path = testenv::freshFolder(QStringLiteral("scrub")) + QStringLiteral("/not a video.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video");
    file.close();
    decoder.start(testenv::ffmpeg(), path, 10, QSize(320, 240));
    ASSERT_TRUE(waitFinished(decoder));
    EXPECT_EQ(decoder.filledSlots(), 0);
    EXPECT_TRUE(decoder.pictureAt(1).isNull());
    // A tool that is not there: no start, nothing held.
    EXPECT_FALSE(decoder.start(QStringLiteral("/nonexistent/ffmpeg"), keyframeClip(), 20, QSize(160, 120)));
    EXPECT_TRUE(decoder.finished());
    EXPECT_TRUE(decoder.pictureAt(1).isNull());
}

TEST(ScrubDecoder, StoppingMidwayEndsTheToolAtOnce)
{
    const QString clip = testenv::makeClip(QStringLiteral("scrub-long.avi"), 40, QStringLiteral("320x240"),
                                           QStringLiteral("25"), 0);
    ScrubDecoder decoder;
    ASSERT_TRUE(decoder.start(testenv::ffmpeg(), clip, 40, QSize(320, 240)));
    const auto before = std::chrono::steady_clock::now();
    // Slots not decoded yet have no picture (the last decoded one would be a
    // wrong picture for them).
    EXPECT_TRUE(decoder.pictureAt(39).isNull());
    decoder.stop(); // kills and joins; must not wait for the whole decode
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(decoder.filledSlots(), 0);
}

TEST(LatestRequest, RunsOneAtATimeAndKeepsOnlyTheNewest)
{
    LatestRequest<int> requests;
    EXPECT_TRUE(requests.submit(1));  // starts at once
    EXPECT_FALSE(requests.submit(2)); // waits
    EXPECT_FALSE(requests.submit(3)); // replaces 2
    auto done = requests.finish();
    EXPECT_TRUE(done.current);
    ASSERT_TRUE(done.next);
    EXPECT_EQ(*done.next, 3);
    EXPECT_TRUE(requests.busy());
    done = requests.finish();
    EXPECT_TRUE(done.current);
    EXPECT_FALSE(done.next);
    EXPECT_FALSE(requests.busy());

    // A reset while work runs: its result is stale, the waiting one dropped,
    // and nothing new starts beside the running work.
    EXPECT_TRUE(requests.submit(4));
    EXPECT_FALSE(requests.submit(5));
    requests.reset();
    EXPECT_FALSE(requests.submit(6));
    done = requests.finish();
    EXPECT_FALSE(done.current);
    ASSERT_TRUE(done.next);
    EXPECT_EQ(*done.next, 6);
    done = requests.finish();
    EXPECT_TRUE(done.current); // 6 came after the reset
    EXPECT_FALSE(requests.busy());
}

TEST(ScrubLook, EffectRadiiShrinkWithThePicture)
{
    NodeImageInformation record;
    record.setImgVideo(QImage(8, 8, QImage::Format_RGB32));
    record.setF_Saturation(150);
    struct Case {
        std::int64_t radius;
        float blur;
        int picture, frame;
        std::int64_t radiusOut;
        float blurOut;
    };
    const Case cases[] = {
        {6, 30, 480, 1920, 2, 7.5f},                           // a quarter: 1.5 rounds to 2
        {1, 30, 480, 1920, 1, 7.5f},                           // a radius that is on stays on
        {0, 0, 480, 1920, 0, 0},     {6, 30, 640, 640, 6, 30}, // not scaled down: unchanged
        {6, 30, 0, 1920, 6, 30},
    };
    for (const Case &c : cases) {
        record.setF_kuwahara_Radius(c.radius);
        record.setF_sharp_Blur_Radius(c.blur);
        const NodeImageInformation scaled = settingsForScaledPicture(record, c.picture, c.frame);
        EXPECT_EQ(scaled.f_kuwahara_Radius(), c.radiusOut) << c.radius << " " << c.picture;
        EXPECT_FLOAT_EQ(scaled.f_sharp_Blur_Radius(), c.blurOut);
        EXPECT_FLOAT_EQ(scaled.f_Saturation(), 150);
        EXPECT_TRUE(scaled.imgVideo().isNull());
    }
}
