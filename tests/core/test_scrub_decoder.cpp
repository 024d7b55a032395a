#include "base/LatestWork.h"
#include "media/KeyframeIndex.h"
#include "media/ScrubDecoder.h"
#include "preview/ScrubLook.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

// 12 seconds at 25 frames a second in H.264 with the encoder's usual group
// of 250 frames: keyframes at 0 and 10 s only, as phones and cameras write.
QString longGopClip()
{
    return testenv::makeClip(QStringLiteral("scrub-gop.mp4"), 12, QStringLiteral("160x120"), QStringLiteral("25"), 0);
}

bool waitFor(const std::function<bool()> &condition, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The frame at `seconds` as the tool's exact seek gives it, scaled as the
// decoder scales (same filter), as RGB32.
QImage toolFrame(const QString &clip, double seconds, QSize size)
{
    const QByteArray bytes = testenv::runProgramBytes(
        testenv::ffmpeg(),
        {"-nostdin", "-v", "error", "-ss", QString::number(seconds, 'f', 3), "-i", clip, "-frames:v", "1", "-vf",
         QStringLiteral("scale=%1:%2:flags=bilinear").arg(size.width()).arg(size.height()), "-f", "rawvideo", "-pix_fmt",
         "bgra", "pipe:1"});
    if (bytes.size() != qsizetype(size.width()) * size.height() * 4)
        return {};
    QImage image(size, QImage::Format_RGB32);
    std::memcpy(image.bits(), bytes.constData(), size_t(bytes.size()));
    return image;
}

// The children of this process that ran the tool on `clip`, and of those
// the ones that ended without being reaped.
struct Children {
    int running = 0, zombies = 0;
};
Children childrenOn(const QString &clip)
{
    Children found;
    const QByteArray name = QFile::encodeName(QFileInfo(clip).fileName());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields[1].toInt() != ::getpid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        cmdline.open(QIODevice::ReadOnly);
        const QByteArray command = cmdline.readAll();
        // A zombie has no command line left; count it by its parent alone.
        if (fields[0] == "Z")
            ++found.zombies;
        else if (command.contains(name))
            ++found.running;
    }
    return found;
}

struct Answers {
    std::mutex mutex;
    std::vector<std::pair<ScrubDecoder::Frame, std::uint64_t>> got;
    ScrubDecoder::Delivery delivery()
    {
        return [this](const ScrubDecoder::Frame &frame, std::uint64_t request) {
            std::lock_guard lock(mutex);
            got.emplace_back(frame, request);
        };
    }
    std::optional<ScrubDecoder::Frame> answerTo(std::uint64_t request)
    {
        std::lock_guard lock(mutex);
        for (const auto &[frame, r] : got)
            if (r == request)
                return frame;
        return std::nullopt;
    }
};

} // namespace

TEST(KeyframeIndex, KeyframesAreThePacketsWithoutFlags)
{
    // The listing names flags only when they are not "keyframe alone"; its
    // times are in the stream's time base, from the earliest packet.
    const QString listing = QStringLiteral("#tb 0: 1/12800\n#media_type 0: video\n"
                                           "0,       -512,       1024,      512,    94623, 0xd0bfc098\n"
                                           "0,          0,       2048,      512,    57168, 0xaf482a96, F=0x0\n"
                                           "0,        512,       1536,      512,    57168, 0xaf482a96, F=0x0\n"
                                           "0,       1024,     129024,      512,    62591, 0x54fa7ac7\n"
                                           "0,       1536,     129536,      512,    62591, 0x54fa7ac7, F=0x3\n");
    const std::vector<double> times = parseKeyframeTimes(listing);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_DOUBLE_EQ(times[0], 0.0);
    EXPECT_DOUBLE_EQ(times[1], 10.0);
    EXPECT_TRUE(parseKeyframeTimes(QStringLiteral("0, 0, 0, 512, 1, 0x1\n")).empty()); // no time base
    EXPECT_DOUBLE_EQ(keyframeAtOrBefore(times, 9.99), 0.0);
    EXPECT_DOUBLE_EQ(keyframeAtOrBefore(times, 10.0), 10.0);
    EXPECT_DOUBLE_EQ(keyframeAtOrBefore(times, -1.0), 0.0);
    EXPECT_DOUBLE_EQ(keyframeAtOrBefore({}, 5.0), 0.0);

    const std::vector<double> real = keyframeTimes(testenv::ffmpeg(), longGopClip());
    ASSERT_EQ(real.size(), 2u);
    EXPECT_NEAR(real[1], 10.0, 1e-6);
}

TEST(ScrubDecoder, ExactFramesBetweenKeyframesFromOneRunThatGoesForward)
{
    const QString clip = longGopClip();
    Answers answers;
    ScrubDecoder decoder;
    ASSERT_TRUE(decoder.start(testenv::ffmpeg(), clip, 12, 25, QSize(160, 120), QSize(160, 120), answers.delivery()));
    EXPECT_EQ(decoder.pictureSize(), QSize(160, 120)); // never enlarged
    ASSERT_TRUE(waitFor([&] { return decoder.finished(); }));
    ASSERT_EQ(decoder.keyframes().size(), 2u);
    EXPECT_EQ(decoder.keyPictures(), 2); // the keyframe at 10 s is not lost

    // Positions between the keyframes: each answer is the frame the tool's
    // exact seek gives there. Going forward keeps the same run.
    int runs = 0;
    for (double at : {3.5, 3.52, 4.0, 7.96}) {
        const std::uint64_t request = decoder.requestFrame(at, true);
        ASSERT_TRUE(waitFor([&] { return bool(answers.answerTo(request)); })) << at;
        const ScrubDecoder::Frame frame = *answers.answerTo(request);
        EXPECT_TRUE(frame.exact);
        EXPECT_EQ(frame.number, std::int64_t(std::ceil(at * 25 - 1e-3))) << at;
        EXPECT_LT(testenv::meanAbsoluteDifference(frame.picture, toolFrame(clip, at, QSize(160, 120))), 1.0) << at;
        if (runs == 0)
            runs = decoder.seekRuns();
    }
    EXPECT_EQ(decoder.seekRuns(), runs);
    // The cache holds what was decoded: the frame at 4 s is there at once.
    EXPECT_FALSE(decoder.cachedFrame(4.0).isNull());
    EXPECT_TRUE(decoder.pictureAt(4.0).exact);
    // Backwards, to a frame decoded on the way (from the cache), and into the
    // next stretch between keyframes (a new run from that keyframe).
    for (double at : {1.0, 11.0}) {
        const std::uint64_t request = decoder.requestFrame(at, false);
        ASSERT_TRUE(waitFor([&] { return bool(answers.answerTo(request)); })) << at;
        EXPECT_LT(testenv::meanAbsoluteDifference(answers.answerTo(request)->picture, toolFrame(clip, at, QSize(160, 120))),
                  1.0)
            << at;
    }
    EXPECT_EQ(decoder.seekRuns(), runs + 1);
    // Past the end: the last frame.
    const std::uint64_t past = decoder.requestFrame(500, false);
    ASSERT_TRUE(waitFor([&] { return bool(answers.answerTo(past)); }));
    EXPECT_EQ(answers.answerTo(past)->number, 299);

    // The nearest picture at once for a position not decoded yet.
    const ScrubDecoder::Frame near = decoder.pictureAt(9.0);
    ASSERT_FALSE(near.isNull());
    EXPECT_FALSE(near.exact);

    decoder.stop();
    EXPECT_TRUE(decoder.pictureAt(4.8).isNull());
}

TEST(ScrubDecoder, EveryChildIsReaped)
{
    const QString clip = longGopClip();
    Answers answers;
    ScrubDecoder decoder;
    ASSERT_TRUE(decoder.start(testenv::ffmpeg(), clip, 12, 25, QSize(160, 120), QSize(160, 120), answers.delivery()));
    ASSERT_TRUE(waitFor([&] { return decoder.finished(); }));
    // The overview's runs ended by themselves: none is left unreaped.
    EXPECT_TRUE(waitFor([&] { return childrenOn(clip).running == 0; }, 5000));
    EXPECT_EQ(childrenOn(clip).zombies, 0);
    EXPECT_TRUE(decoder.livePids().empty());
    // A run that reached the end, and one abandoned for another.
    std::uint64_t request = decoder.requestFrame(100, false);
    ASSERT_TRUE(waitFor([&] { return bool(answers.answerTo(request)); }));
    request = decoder.requestFrame(2, false);
    ASSERT_TRUE(waitFor([&] { return bool(answers.answerTo(request)); }));
    request = decoder.requestFrame(0.5, false);
    ASSERT_TRUE(waitFor([&] { return bool(answers.answerTo(request)); }));
    EXPECT_EQ(childrenOn(clip).zombies, 0);
    EXPECT_LE(childrenOn(clip).running, 1); // the one waiting at the position
    decoder.stop();
    const Children after = childrenOn(clip);
    EXPECT_EQ(after.running, 0);
    EXPECT_EQ(after.zombies, 0);
}

TEST(ScrubDecoder, AFileThatIsNoVideoGivesNoPictures)
{
    const QString path = testenv::freshFolder(QStringLiteral("scrub")) + QStringLiteral("/not a video.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video");
    file.close();
    Answers answers;
    ScrubDecoder decoder;
    decoder.start(testenv::ffmpeg(), path, 10, 25, QSize(320, 240), QSize(320, 240), answers.delivery());
    ASSERT_TRUE(waitFor([&] { return decoder.finished(); }));
    EXPECT_EQ(decoder.keyPictures(), 0);
    decoder.requestFrame(1, false);
    QThread::msleep(300);
    EXPECT_TRUE(decoder.pictureAt(1).isNull());
    // A tool that is not there: nothing held.
    decoder.start(QStringLiteral("/nonexistent/ffmpeg"), longGopClip(), 12, 25, QSize(160, 120));
    ASSERT_TRUE(waitFor([&] { return decoder.finished(); }));
    EXPECT_TRUE(decoder.pictureAt(1).isNull());
}

TEST(ScrubDecoder, StoppingMidwayEndsTheToolAtOnce)
{
    const QString clip = testenv::makeClip(QStringLiteral("scrub-long.mp4"), 40, QStringLiteral("640x480"),
                                           QStringLiteral("25"), 0);
    ScrubDecoder decoder;
    ASSERT_TRUE(decoder.start(testenv::ffmpeg(), clip, 40, 25, QSize(640, 480), QSize(640, 480)));
    decoder.requestFrame(39, false);
    QThread::msleep(50);
    const auto before = std::chrono::steady_clock::now();
    decoder.stop(); // kills and joins; must not wait for the whole decode
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(childrenOn(clip).running, 0);
    EXPECT_EQ(childrenOn(clip).zombies, 0);
}

TEST(LatestWork, RunsOneAtATimeAndDropsStaleAnswers)
{
    QObject context;
    for (auto overtaken : {LatestWork<int>::Overtaken::Drop, LatestWork<int>::Overtaken::Answer}) {
        QList<int> answers;
        std::atomic<int> running{0}, most{0};
        LatestWork<int> work(&context, overtaken, [&](int n) { answers.append(n); });
        auto piece = [&](int n) {
            return [&, n] {
                most = std::max(most.load(), ++running);
                QThread::msleep(50);
                --running;
                return n;
            };
        };
        work.submit(piece(1));
        work.submit(piece(2)); // waits
        work.submit(piece(3)); // replaces 2, which never runs
        ASSERT_TRUE(waitFor([&] { return !work.busy(); }, 5000));
        const QList<int> expected = overtaken == LatestWork<int>::Overtaken::Drop ? QList<int>{3} : QList<int>{1, 3};
        EXPECT_EQ(answers, expected);
        EXPECT_EQ(most.load(), 1);

        // A drop makes the piece in flight stale.
        answers.clear();
        work.submit(piece(4));
        work.drop();
        ASSERT_TRUE(waitFor([&] { return !work.busy(); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(answers.isEmpty());
        work.submit(piece(5));
        ASSERT_TRUE(waitFor([&] { return !work.busy(); }, 5000));
        EXPECT_EQ(answers, QList<int>{5});
    }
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
