// Speed of the effect stages and of the whole frame effect chain at the
// record's defaults, at 1080p and 720p, on one thread and on all cores, with
// the plain reference filters as baselines in the same run. Times are wall
// times; the CPU column is the whole process's CPU time (every thread).
#include "bench/BenchFrames.h"
#include "effects/AnisotropicKuwahara.h"
#include "effects/ColourAdjustments.h"
#include "effects/Kuwahara.h"
#include "effects/Looks.h"
#include "effects/UnsharpMask.h"
#include "effects/EffectWorkers.h"
#include "effects/FrameEffectChain.h"
#include "effects/TemporalSteadying.h"
#include "effects/ReferenceFilters.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <string>

namespace {

const QImage &frame(int w, int /*h*/)
{
    static const QImage hd = benchTestFrame(1920, 1080);
    static const QImage sd = benchTestFrame(1280, 720);
    return w == 1920 ? hd : sd;
}

NodeImageInformation recordOfType(std::uint64_t type)
{
    NodeImageInformation r;
    r.setU_Type(type);
    return r;
}

using Work = std::function<QImage(const QImage &)>;

void add(const std::string &name, const Work &work, bool threaded = true)
{
    for (QSize size : {QSize(1920, 1080), QSize(1280, 720)}) {
        for (int threads : {1, 0}) {
            if (threads == 0 && !threaded)
                continue;
            const std::string full = name + "/" + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                     (threads == 1 ? "/threads:1" : "/threads:all");
            benchmark::RegisterBenchmark(full.c_str(), [work, size, threads](benchmark::State &state) {
                effects::setEffectThreadCount(threads);
                const QImage &in = frame(size.width(), size.height());
                for (auto _ : state) {
                    QImage out = work(in);
                    benchmark::DoNotOptimize(out.constBits());
                }
                effects::setEffectThreadCount(0);
                state.SetItemsProcessed(state.iterations() * in.width() * in.height());
            })->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
        }
    }
}

void registerAll()
{
    const NodeImageInformation defaults;
    const auto cartoon = effects::cartoonParameters(defaults);
    const auto toonP = effects::toonParameters(defaults);
    const auto sketchP = effects::sketchParameters(defaults);
    const auto vintageP = effects::vintageParameters(defaults);

    // Whole chains, as the preview and the conversion call them.
    for (std::uint64_t type : {1u, 2u, 3u}) {
        const NodeImageInformation r = recordOfType(type);
        const char *names[] = {"", "Chain/cartoon", "Chain/toon", "Chain/sketch"};
        add(names[type], [r](const QImage &in) { return frameEffectChain(in, r); });
    }
    // Single stages.
    add("Stage/unsharp_mask", [=](const QImage &in) { return effects::unsharpMask(in, cartoon.blurRadius, cartoon.intensity); });
    add("Stage/kuwahara", [=](const QImage &in) { return effects::kuwahara(in, cartoon.kuwaharaRadius); });
    add("Stage/anisotropic_kuwahara",
        [=](const QImage &in) { return effects::anisotropicKuwahara(in, cartoon.kuwaharaRadius); });
    add("Stage/toon", [=](const QImage &in) { return effects::toon(in, toonP); });
    add("Stage/sketch", [=](const QImage &in) { return effects::sketch(in, sketchP); });
    // The steadying of a video frame by the two before it, every pixel
    // blended (the frames are the same): its whole cost.
    add("Stage/steadying", [](const QImage &in) { return effects::steadied(in, std::vector<QImage>{in, in}); });
    add("Stage/colour_adjustments", [=](const QImage &in) { return effects::vintage(in, vintageP); });
    // Baselines: the plain reference filters, single-threaded by design.
    add("Baseline/reference_unsharp_mask",
        [=](const QImage &in) { return effects::reference::unsharpMask(in, cartoon.blurRadius, cartoon.intensity); }, false);
    add("Baseline/reference_kuwahara",
        [=](const QImage &in) { return effects::reference::kuwahara(in, cartoon.kuwaharaRadius); }, false);
    add("Baseline/reference_anisotropic_kuwahara",
        [=](const QImage &in) { return effects::reference::anisotropicKuwahara(in, cartoon.kuwaharaRadius); }, false);
    add("Baseline/reference_cartoon_chain",
        [=](const QImage &in) {
            return effects::vintage(
                effects::reference::cartoon(in, cartoon), vintageP);
        },
        false);
}

} // namespace

int main(int argc, char **argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
