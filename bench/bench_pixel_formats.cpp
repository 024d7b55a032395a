// The yuv420p <-> RGB32 conversions of one 1080p frame: the plain reference
// versions (the baseline) against the banded ones for a thread budget of
// 1, 2, 4 and 8.
#include "media/PixelFormats.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;

std::vector<uchar> someYuv()
{
    std::vector<uchar> yuv(yuv420pFrameBytes(kW, kH));
    for (size_t i = 0; i < yuv.size(); ++i)
        yuv[i] = uchar((i * 2654435761u) >> 24);
    return yuv;
}

void ToRgbReference(benchmark::State &state)
{
    const std::vector<uchar> yuv = someYuv();
    QImage image(kW, kH, QImage::Format_RGB32);
    for (auto _ : state)
        yuv420pToRgb32Reference(yuv.data(), image);
    state.SetItemsProcessed(state.iterations());
}
void ToRgb(benchmark::State &state)
{
    const std::vector<uchar> yuv = someYuv();
    QImage image(kW, kH, QImage::Format_RGB32);
    for (auto _ : state)
        yuv420pToRgb32(yuv.data(), image, int(state.range(0)));
    state.SetItemsProcessed(state.iterations());
}
void ToYuvReference(benchmark::State &state)
{
    std::vector<uchar> yuv = someYuv();
    QImage image(kW, kH, QImage::Format_RGB32);
    yuv420pToRgb32(yuv.data(), image, 1);
    for (auto _ : state)
        rgb32ToYuv420pReference(image, yuv.data());
    state.SetItemsProcessed(state.iterations());
}
void ToYuv(benchmark::State &state)
{
    std::vector<uchar> yuv = someYuv();
    QImage image(kW, kH, QImage::Format_RGB32);
    yuv420pToRgb32(yuv.data(), image, 1);
    for (auto _ : state)
        rgb32ToYuv420p(image, yuv.data(), int(state.range(0)));
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(ToRgbReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ToRgb)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ToYuvReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ToYuv)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
