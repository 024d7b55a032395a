#include "job/FramePipeline.h"

#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr int kFrames = 6;

// A folder with kFrames small JPEG frames, each a different picture.
struct Frames {
    QString folder = testenv::freshFolder(QStringLiteral("frames"));
    QStringList inputs, outputs;

    Frames()
    {
        for (int i = 0; i < kFrames; ++i) {
            QImage image(48, 32, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, qRgb((x * 5 + i * 40) % 256, (y * 7) % 256, (i * 60) % 256));
            const QString name = QStringLiteral("output_%1.jpg").arg(i + 1, 8, 10, QLatin1Char('0'));
            inputs.append(folder + QLatin1Char('/') + name);
            outputs.append(folder + QStringLiteral("/w_") + name);
            EXPECT_TRUE(image.save(inputs.last(), "jpeg"));
        }
    }

    // The names of the outputs that are files, in frame order.
    std::string present() const
    {
        QStringList names;
        for (const QString &output : outputs)
            if (QFileInfo(output).isFile())
                names.append(QFileInfo(output).fileName());
        return names.join(QLatin1Char(' ')).toStdString();
    }
    std::string firstOutputs(qsizetype n) const
    {
        QStringList names;
        for (qsizetype i = 0; i < n; ++i)
            names.append(QFileInfo(outputs.at(i)).fileName());
        return names.join(QLatin1Char(' ')).toStdString();
    }
    // Whatever the workers left under a hidden name.
    std::string hidden() const
    {
        return QDir(folder)
            .entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
            .join(QLatin1Char(' '))
            .toStdString();
    }
};

QImage filter(const QImage &frame)
{
    QImage out = frame.convertToFormat(QImage::Format_RGB32);
    out.invertPixels();
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(FramePipeline, WritesEveryFrameAsTheDirectWriteWouldAndOnlyInOrder)
{
    const FramePipeline::Limits cases[] = {{0, 0}, {1, 1}, {2, 1}, {2, 3}};
    for (const FramePipeline::Limits limits : cases) {
        SCOPED_TRACE(testing::Message() << "read ahead " << limits.readAhead << ", writes " << limits.writesInFlight);
        const Frames f;
        FramePipeline pipeline(f.inputs, f.outputs, limits);
        EXPECT_EQ(pipeline.size(), kFrames);
        QList<QByteArray> expected;
        while (pipeline.taken() < pipeline.size()) {
            const QImage frame = pipeline.takeNext();
            ASSERT_FALSE(frame.isNull());
            EXPECT_EQ(frame, QImage(f.inputs.at(pipeline.taken() - 1)));
            const QImage filtered = filter(frame);
            expected.append(testenv::jpegBytes(filtered));
            pipeline.submit(filtered);
            ASSERT_FALSE(pipeline.settle());
            // The outputs in place are always the first ones, and no more
            // than the allowed writes are left unfinished.
            EXPECT_EQ(f.present(), f.firstOutputs(pipeline.written()));
            EXPECT_GE(pipeline.written(), pipeline.taken() - limits.writesInFlight);
        }
        ASSERT_FALSE(pipeline.finish());
        EXPECT_EQ(pipeline.written(), kFrames);
        for (int i = 0; i < kFrames; ++i)
            EXPECT_EQ(readFile(f.outputs.at(i)), expected.at(i)) << i;
        EXPECT_EQ(f.hidden(), "");
    }
}

TEST(FramePipeline, AFrameThatCannotBeReadComesAsANullImage)
{
    const Frames f;
    QFile::remove(f.inputs.at(1));
    QFile garbage(f.inputs.at(3));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a picture");
    garbage.close();

    FramePipeline pipeline(f.inputs, f.outputs, {2, 1});
    QList<bool> read;
    while (pipeline.taken() < pipeline.size()) {
        const QImage frame = pipeline.takeNext();
        read.append(!frame.isNull());
        pipeline.submit(frame.isNull() ? QImage(8, 8, QImage::Format_RGB32) : frame);
    }
    EXPECT_EQ(read, (QList<bool>{true, false, true, false, true, true}));
    EXPECT_FALSE(pipeline.finish());
}

TEST(FramePipeline, AFailedWriteIsReportedAndNothingAfterItTakesItsName)
{
    struct Case {
        const char *name;
        std::function<void(Frames &)> spoil; // makes frame 2 unwritable
        QString reason;
    } cases[] = {
        {"its folder is missing",
         [](Frames &f) { f.outputs[2] = f.folder + QStringLiteral("/missing/w_output_00000003.jpg"); },
         QStringLiteral("No such file")},
        {"a folder holds its name", [](Frames &f) { QDir().mkpath(f.outputs[2]); },
         QStringLiteral("Is a directory")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Frames f;
        c.spoil(f);
        {
            FramePipeline pipeline(f.inputs, f.outputs, {2, 2});
            while (pipeline.taken() < pipeline.size())
                pipeline.submit(filter(pipeline.takeNext()));
            const auto failure = pipeline.finish();
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->index, 2);
            EXPECT_TRUE(failure->reason.contains(c.reason)) << failure->reason.toStdString();
            EXPECT_EQ(pipeline.written(), 2);
            const auto again = pipeline.settle(); // the failure stays until the pipeline goes
            ASSERT_TRUE(again);
            EXPECT_EQ(again->index, 2);
        }
        EXPECT_EQ(f.present(), f.firstOutputs(2));
        EXPECT_EQ(f.hidden(), "");
    }
}

TEST(FramePipeline, DroppingWaitsForTheWorkersAndLeavesOnlyWhatWasInPlace)
{
    const Frames f;
    {
        FramePipeline pipeline(f.inputs, f.outputs, {2, 2});
        for (int i = 0; i < 2; ++i) {
            pipeline.submit(filter(pipeline.takeNext()));
            ASSERT_FALSE(pipeline.finish());
        }
        for (int i = 0; i < 3; ++i)
            pipeline.submit(filter(pipeline.takeNext())); // never settled
    }
    EXPECT_EQ(f.present(), f.firstOutputs(2));
    EXPECT_EQ(f.hidden(), "");
    QThread::msleep(100); // a worker still running would write now
    EXPECT_EQ(f.present(), f.firstOutputs(2));
    EXPECT_EQ(f.hidden(), "");
    EXPECT_EQ(QDir(f.folder).entryList({QStringLiteral("output_*.jpg")}, QDir::Files).size(), kFrames);
}

// A frame write on a full disk says so in the system's words, not
// "Unknown error".
TEST(FramePipeline, AFullDiskGivesTheSystemsReason)
{
    const testenv::SmallDisk disk(64);
    if (disk.path.isEmpty())
        GTEST_SKIP() << disk.why.toStdString();
    Frames f;
    for (QString &output : f.outputs)
        output = disk.path + QLatin1Char('/') + QFileInfo(output).fileName();
    // Noise does not compress: every frame is far larger than the disk.
    QImage noise(400, 300, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed >> 8);
        }
    FramePipeline pipeline(f.inputs, f.outputs, {2, 2});
    while (pipeline.taken() < pipeline.size()) {
        pipeline.takeNext();
        pipeline.submit(noise);
    }
    const auto failure = pipeline.finish();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->reason.contains(QStringLiteral("No space left on device"))) << failure->reason.toStdString();
}
