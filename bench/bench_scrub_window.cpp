// Scrubbing in the real main window (offscreen), end to end: the position
// slider's handle is held down and moved on every turn of the event loop,
// as fast as the loop turns, over a two-minute 1080p clip with a keyframe
// every 2 seconds. Counted: the looks that reach the preview per second
// (positions per second while dragging; the moves in between are coalesced),
// and the time the release takes until the exact frame is in the record
// and drawn (the frame extraction blocks the window for that long).
//
// Runs in a private temporary home folder, as the tests do.
#include "app/ui/AppDelegate.h"
#include "app/ui/DoubleSlider.h"
#include "app/ui/MainWindow.h"
#include "bench/BenchClips.h"
#include "preview/ui/PreviewImageView.h"
#include "preview/ui/PreviewScrubber.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/ScriptedPrompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Window {
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    AppDelegate app{prompts};
    MainWindow window{&app};

    Window()
    {
        app.exitProcess = [](int) {};
        app.awakeFromNib(&window);
        app.applicationDidFinishLaunching();
        window.resize(1180, 760);
        window.show();
        prompts->openAnswers.push_back(benchClip1080p(QStringLiteral("testsrc2-1080p-120s-gop60.mp4"), 120,
                                                      {QStringLiteral("-g"), QStringLiteral("60")}));
        app.OnOpen();
        QElapsedTimer clock;
        clock.start();
        while ((!app.scrubber || !app.scrubber->decoder().finished() || app.scrubber->decoder().keyPictures() == 0)
               && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

// Made in main, after the application object, and ended before it.
Window *window = nullptr;

void DragInTheWindow(benchmark::State &state)
{
    Window &w = *window;
    DoubleSlider *slider = w.app.sliderPos;
    int tick = 100;
    for (auto _ : state) {
        slider->setSliderDown(true);
        const int before = w.app.scrubber->shownCount();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            tick = 100 + (tick + 3) % 800;
            slider->setSliderPosition(tick);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double seconds = clock.elapsed() / 1000.0;
        state.counters["positions_per_second"] = (w.app.scrubber->shownCount() - before) / seconds;
        QElapsedTimer release;
        release.start();
        slider->setSliderDown(false);
        w.app.viewPreview->repaint();
        state.counters["release_ms"] = double(release.nsecsElapsed()) / 1e6;
    }
}
BENCHMARK(DragInTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    usePrivateHome(QStringLiteral("mirlonda-bench-home"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    auto made = std::make_unique<Window>();
    window = made.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.reset();
    return 0;
}
