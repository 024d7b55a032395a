// Where the time of filtering one extracted 1080p frame goes: reading the
// JPEG, the effect chain, encoding the JPEG and the atomic write, each alone;
// then all of them per frame, in a row on one thread (the baseline) and
// through the FramePipeline the conversion uses (frames read ahead and
// written behind on workers while the caller filters).
//
// The frames are made once, the way the conversion extracts them (testsrc2,
// JPEG with quality scale 2), into /tmp/mirlonda-bench.
#include "bench/BenchMain.h"
#include "effects/FrameEffectChain.h"
#include "job/FramePipeline.h"
#include "media/ToolLocator.h"
#include "media/ToolRun.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFrames = 30;

QString benchFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/mirlonda-bench/frames-1080p");
    QDir().mkpath(folder);
    return folder;
}

QString frameFile(int index) // from 0
{
    return benchFolder() + QStringLiteral("/output_%1.jpg").arg(index + 1, 8, 10, QLatin1Char('0'));
}

QString outputFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/mirlonda-bench/filtered-1080p");
    QDir().mkpath(folder);
    return folder;
}

void makeFrames()
{
    if (QFileInfo(frameFile(kFrames - 1)).size() > 0)
        return;
    const ToolRunResult made = runToolAndReadOutput(
        locateFfmpeg(QCoreApplication::applicationDirPath()),
        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(kFrames / 30.0), QStringLiteral("-f"),
         QStringLiteral("image2"), QStringLiteral("-qscale:v"), QStringLiteral("2"),
         benchFolder() + QStringLiteral("/output_%08d.jpg")});
    if (!made.ok() || QFileInfo(frameFile(kFrames - 1)).size() <= 0) {
        std::fprintf(stderr, "could not make the frames: %s\n", qPrintable(made.lastLines()));
        std::exit(1);
    }
}

QByteArray encodeJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

const QImage &sourceFrame()
{
    static const QImage frame(frameFile(0));
    return frame;
}

const QImage &filteredFrame()
{
    static const QImage filtered = frameEffectChain(sourceFrame(), NodeImageInformation());
    return filtered;
}

void BM_DecodeJpeg(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        QImage frame(frameFile(i++ % kFrames));
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_EffectChain(benchmark::State &state)
{
    const NodeImageInformation record;
    for (auto _ : state) {
        QImage out = frameEffectChain(sourceFrame(), record);
        benchmark::DoNotOptimize(out.constBits());
    }
}

void BM_EncodeJpeg(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray bytes = encodeJpeg(filteredFrame());
        benchmark::DoNotOptimize(bytes.data());
    }
}

// The encoded bytes written with QSaveFile (temporary file, flushed to disk,
// renamed), replacing the file of the last round.
void BM_SaveFile(benchmark::State &state)
{
    const QByteArray bytes = encodeJpeg(filteredFrame());
    const QString path = outputFolder() + QStringLiteral("/w_save.jpg");
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("write failed");
    }
}

// The whole of one frame, one after the other, on the calling thread.
void BM_FrameInARow(benchmark::State &state)
{
    const NodeImageInformation record;
    int i = 0;
    for (auto _ : state) {
        const int index = i++ % kFrames;
        const QImage frame(frameFile(index));
        const QImage filtered = frameEffectChain(frame, record);
        QSaveFile file(outputFolder() + QStringLiteral("/w_output_%1.jpg").arg(index + 1, 8, 10, QLatin1Char('0')));
        QImageWriter writer(&file, "jpeg");
        if (!file.open(QIODevice::WriteOnly) || !writer.write(filtered) || !file.commit())
            state.SkipWithError("write failed");
    }
}

// The conversion's way, per frame, with the reads ahead and writes behind
// given by the arguments.
void BM_FramePipelined(benchmark::State &state)
{
    const NodeImageInformation record;
    QStringList inputs, outputs;
    for (int i = 0; i < kFrames; ++i) {
        inputs.append(frameFile(i));
        outputs.append(outputFolder() + QStringLiteral("/w_output_%1.jpg").arg(i + 1, 8, 10, QLatin1Char('0')));
    }
    const FramePipeline::Limits limits{int(state.range(0)), int(state.range(1))};
    auto pipeline = std::make_unique<FramePipeline>(inputs, outputs, limits);
    for (auto _ : state) {
        if (pipeline->taken() == pipeline->size()) {
            state.PauseTiming();
            if (pipeline->finish())
                state.SkipWithError("write failed");
            pipeline = std::make_unique<FramePipeline>(inputs, outputs, limits);
            state.ResumeTiming();
        }
        const QImage frame = pipeline->takeNext();
        pipeline->submit(frameEffectChain(frame, record));
        if (pipeline->settle())
            state.SkipWithError("write failed");
    }
    if (pipeline->finish())
        state.SkipWithError("write failed");
}

BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EffectChain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameInARow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramePipelined)
    ->ArgNames({"read_ahead", "writes_in_flight"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv, makeFrames);
}
