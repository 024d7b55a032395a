// Preview-frame extraction at 10 %, 50 % and 90 % of a two-minute 1080p clip:
// the position before the input (what the preview uses) against the position
// after the input (decoding from the start, the baseline).
//
// The clip is generated once into /tmp/mirlonda-bench and reused. Times are
// wall-clock times: the work is done by the child process.
#include "bench/BenchClips.h"
#include "bench/BenchMain.h"
#include "media/FrameExtract.h"
#include "media/TimeText.h"
#include "media/ToolLocator.h"
#include "media/ToolRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kClipSeconds = 120;

QString ffmpeg() { return benchFfmpeg(); }

const QString &clip()
{
    static const QString path = benchClip1080p(QStringLiteral("testsrc2-1080p-120s.mp4"), kClipSeconds);
    return path;
}

QString position(int percent)
{
    return timecodeFromSeconds(timeAtPercent(kClipSeconds, static_cast<float>(percent))).wholeSeconds();
}

QString frameFile(const char *form) { return benchFolder() + QStringLiteral("/%1.bmp").arg(QLatin1String(form)); }

// Baseline: the position as an output option, so the tool decodes every frame
// before it.
void BM_SeekAfterInput(benchmark::State &state)
{
    const QString pos = position(static_cast<int>(state.range(0)));
    const QString out = frameFile("after");
    for (auto _ : state) {
        QFile::remove(out);
        runToolAndReadOutput(ffmpeg(), frameExtractionArgumentsSeekAfterInput(clip(), pos, out));
    }
    if (QImage(out).isNull())
        state.SkipWithError("no frame written");
}

// The preview's extraction: the position before the input.
void BM_SeekBeforeInput(benchmark::State &state)
{
    const QString pos = position(static_cast<int>(state.range(0)));
    const QString out = frameFile("before");
    QImage image;
    for (auto _ : state)
        image = extractFrame(ffmpeg(), clip(), pos, out);
    if (image.isNull()) {
        state.SkipWithError("no frame written");
        return;
    }
    // Both forms must give the same picture: compare with the baseline's.
    const QString reference = frameFile("reference");
    QFile::remove(reference);
    runToolAndReadOutput(ffmpeg(), frameExtractionArgumentsSeekAfterInput(clip(), pos, reference));
    const QImage a = image.convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(reference).convertToFormat(QImage::Format_RGB32);
    double differing = a.size() == b.size() ? 0.0 : 1.0;
    for (int y = 0; y < a.height() && differing == 0.0; ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                differing += 1.0;
    state.counters["pixels_differing_from_baseline"] = differing;
}

BENCHMARK(BM_SeekAfterInput)->Arg(10)->Arg(50)->Arg(90)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SeekBeforeInput)->Arg(10)->Arg(50)->Arg(90)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // The clip is generated before any timing starts.
    return runBenchmarks(argc, argv, [] { clip(); });
}
