// Not a timing of its own: a helper of bench/speed_bench.sh.
//
//   reference_frames filter WIDTH HEIGHT [PRESET]
//       Reads raw bgra frames of WIDTH x HEIGHT on standard input, gives each
//       the default look (or preset PRESET, 1 to 24, of the strip) with the
//       engine's frame effect chain, exactly (each frame steadied by the
//       ones before it, as a render does), and writes them as raw bgra on
//       standard output, in order. The speed bench compares every rendered
//       video with these frames.
//   reference_frames split WIDTH HEIGHT FRAMES_FILE WORKERS THREADS [PASSES]
//       Loads the raw bgra frames of FRAMES_FILE into memory and filters them
//       PASSES times (default 3) with WORKERS frames at once, each frame's
//       effect spread over THREADS threads; prints frames per second of the
//       best pass and the peak resident memory.
#include "effects/EffectWorkers.h"
#include "effects/FrameEffectChain.h"
#include "effects/TemporalSteadying.h"
#include "settings/Presets.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool readFrame(std::FILE *in, QImage &frame)
{
    return std::fread(frame.bits(), 1, size_t(frame.sizeInBytes()), in) == size_t(frame.sizeInBytes());
}

// The frames before frames[i], the nearest first, as a render hands them over.
std::vector<QImage> before(const std::deque<QImage> &frames, size_t i)
{
    std::vector<QImage> previous;
    for (size_t k = 1; k <= size_t(effects::kSteadyingFrames) && k <= i; ++k)
        previous.push_back(frames[i - k]);
    return previous;
}

int filter(int w, int h, int preset)
{
    NodeImageInformation record;
    if (preset > 0) {
        RecordList presets;
        Fill_Presets(presets);
        if (preset > presets.size()) {
            std::fprintf(stderr, "no preset %d\n", preset);
            return 2;
        }
        record = *presets[preset - 1];
    }
    const int workers = int(std::max(1u, std::thread::hardware_concurrency()));
    effects::setEffectThreadCount(1);
    // The last frames of the batch before, then this batch's.
    std::deque<QImage> frames;
    for (;;) {
        while (frames.size() > size_t(effects::kSteadyingFrames))
            frames.pop_front();
        const size_t first = frames.size();
        for (int i = 0; i < workers; ++i) {
            QImage frame(w, h, QImage::Format_RGB32);
            if (!readFrame(stdin, frame))
                break;
            frames.push_back(std::move(frame));
        }
        const size_t read = frames.size() - first;
        std::vector<QImage> out(read);
        std::vector<std::thread> pool;
        for (size_t i = 0; i < read; ++i)
            pool.emplace_back([&, i] {
                out[i] = frameEffectChain(frames[first + i], before(frames, first + i), record)
                             .convertToFormat(QImage::Format_RGB32);
            });
        for (std::thread &t : pool)
            t.join();
        for (const QImage &f : out)
            if (std::fwrite(f.constBits(), 1, size_t(f.sizeInBytes()), stdout) != size_t(f.sizeInBytes()))
                return 1;
        if (int(read) < workers)
            return 0;
    }
}

int split(int w, int h, const char *file, int workers, int threads, int passes)
{
    std::FILE *in = std::fopen(file, "rb");
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file);
        return 1;
    }
    std::deque<QImage> frames;
    for (;;) {
        QImage frame(w, h, QImage::Format_RGB32);
        if (!readFrame(in, frame))
            break;
        frames.push_back(std::move(frame));
    }
    std::fclose(in);
    if (frames.empty())
        return 1;
    const NodeImageInformation record;
    effects::setEffectThreadCount(threads);
    double best = 0;
    for (int pass = 0; pass < passes; ++pass) {
        std::atomic<size_t> next{0};
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        for (int i = 0; i < workers; ++i)
            pool.emplace_back([&] {
                for (size_t f = next++; f < frames.size(); f = next++) {
                    const QImage out = frameEffectChain(frames[f], before(frames, f), record);
                    if (out.size() != frames[f].size())
                        std::abort();
                }
            });
        for (std::thread &t : pool)
            t.join();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::max(best, double(frames.size()) / s);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%d %d %.1f %ld\n", workers, threads, best, usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && !std::strcmp(argv[1], "filter"))
        return filter(std::atoi(argv[2]), std::atoi(argv[3]), argc >= 5 ? std::atoi(argv[4]) : 0);
    if (argc >= 7 && !std::strcmp(argv[1], "split"))
        return split(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], std::atoi(argv[5]), std::atoi(argv[6]),
                     argc >= 8 ? std::atoi(argv[7]) : 3);
    std::fprintf(stderr, "usage: reference_frames filter W H [PRESET] | split W H FRAMES_FILE WORKERS THREADS [PASSES]\n");
    return 2;
}
