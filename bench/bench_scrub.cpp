// Scrubbing the position slider over a two-minute 1080p clip (a keyframe
// every 2 seconds, as cameras and streaming encoders write them):
//
// - ScrubDragPosition: what one dragged position costs with the keyframe
//   decoder: the lookup on the main thread, then the look (the current
//   record's cartoon effect and colours) computed on the scrub picture, as
//   the worker does. Items per second = positions per second while dragging.
// - OneToolRunPerPosition: the baseline, a short tool run per position that
//   seeks to the nearest keyframe and writes one scaled raw picture (without
//   the look, which would come on top).
// - ExactFrameOnRelease: the exact frame extracted on release (the frame
//   file of the preview), the latency a release adds before the exact
//   picture shows.
// - KeyframeDecoderFill: the decoder's overview (the keyframe listing and
//   one run over the keyframes of the whole clip), in the background after
//   opening.
//
// The clip is generated once into /tmp/mirlonda-bench and reused. Times are
// wall-clock times.
#include "bench/BenchClips.h"
#include "bench/BenchMain.h"
#include "effects/FrameEffectChain.h"
#include "media/FrameExtract.h"
#include "media/ScrubDecoder.h"
#include "media/TimeText.h"
#include "media/ToolLocator.h"
#include "media/ToolRun.h"
#include "preview/ScrubLook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kClipSeconds = 120;
const QSize kFrame(1920, 1080);

QString ffmpeg() { return benchFfmpeg(); }

const QString &clip()
{
    static const QString path = benchClip1080p(QStringLiteral("testsrc2-1080p-120s-gop60.mp4"), kClipSeconds,
                                               {QStringLiteral("-g"), QStringLiteral("60")});
    return path;
}

// A drag across the whole slider: positions a little apart, as mouse moves come.
double dragSeconds(std::int64_t step) { return double((step * 7) % 1000) / 1000.0 * kClipSeconds; }

void waitFilled(const ScrubDecoder &decoder)
{
    while (!decoder.finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void KeyframeDecoderFill(benchmark::State &state)
{
    for (auto _ : state) {
        ScrubDecoder decoder;
        decoder.start(ffmpeg(), clip(), kClipSeconds, 30, kFrame);
        waitFilled(decoder);
        state.counters["pictures"] = decoder.keyPictures();
        state.counters["MB"] = decoder.keyPictures() * decoder.pictureSize().width()
                               * decoder.pictureSize().height() * 4.0 / 1e6;
    }
}
BENCHMARK(KeyframeDecoderFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ScrubDragPosition(benchmark::State &state)
{
    static ScrubDecoder decoder;
    if (decoder.videoPath().isEmpty()) {
        decoder.start(ffmpeg(), clip(), kClipSeconds, 30, kFrame);
        waitFilled(decoder);
    }
    // The look after opening (cartoon, standard colours), as the worker gets it.
    const NodeImageInformation record = settingsForScaledPicture(NodeImageInformation(), decoder.pictureSize().width(),
                                                                 kFrame.width());
    std::int64_t step = 0;
    for (auto _ : state) {
        const QImage picture = decoder.pictureAt(dragSeconds(step++)).picture;
        benchmark::DoNotOptimize(frameEffectChain(picture, record));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScrubDragPosition)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScrubLookupOnly(benchmark::State &state)
{
    static ScrubDecoder decoder;
    if (decoder.videoPath().isEmpty()) {
        decoder.start(ffmpeg(), clip(), kClipSeconds, 30, kFrame);
        waitFilled(decoder);
    }
    std::int64_t step = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.pictureAt(dragSeconds(step++)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScrubLookupOnly)->Unit(benchmark::kMicrosecond);

void OneToolRunPerPosition(benchmark::State &state)
{
    std::int64_t step = 0;
    for (auto _ : state) {
        const QString at = QString::number(dragSeconds(step++), 'f', 3);
        const ToolRunResult run = runToolAndReadOutput(
            ffmpeg(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), at,
                       QStringLiteral("-noaccurate_seek"), QStringLiteral("-i"), clip(), QStringLiteral("-frames:v"),
                       QStringLiteral("1"), QStringLiteral("-vf"), QStringLiteral("scale=480:270"),
                       QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                       QStringLiteral("bgra"), QStringLiteral("-y"), QStringLiteral("/dev/null")});
        if (!run.ok())
            state.SkipWithError("the tool failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OneToolRunPerPosition)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void ExactFrameOnRelease(benchmark::State &state)
{
    const QString frameFile = benchFolder() + QStringLiteral("/scrub-release.bmp");
    std::int64_t step = 0;
    for (auto _ : state) {
        const QString at = timecodeFromSeconds(float(dragSeconds(step++))).wholeSeconds();
        if (extractFrame(ffmpeg(), clip(), at, frameFile).isNull())
            state.SkipWithError("no frame");
    }
}
BENCHMARK(ExactFrameOnRelease)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv, [] { (void)clip(); });
}
