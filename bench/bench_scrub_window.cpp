// Scrubbing in the real main window (offscreen), end to end, on 10-second
// clips at 1080p and 4K with a keyframe every 8 seconds (as phones and
// cameras write them): the position slider's handle is held down and moved
// every 16 ms for 3 seconds, as a mouse drag moves it, then let go; then it
// is moved far back in one step and let go. Counted: the scrub pictures
// that reach the preview per second while dragging (all, and the exact
// frames among them), and after each release the time until the exact
// frame of the position is shown (through the look, at the preview's size)
// and until the look of the extracted full frame is drawn. The window
// benchmark (window_bench.sh) measures the same from outside, with the
// stall meter; this one sees which picture is the exact frame.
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

QString longGopClip(const QString &size)
{
    // The clips of window_bench.sh, made the same way when missing.
    const QString folder = QStringLiteral("/tmp/mirlonda-window-bench");
    const QString file = folder + QStringLiteral("/gop240-%1.mp4").arg(size);
    if (QFileInfo(file).size() > 0)
        return file;
    QDir().mkpath(folder);
    runToolAndReadOutput(
        benchFfmpeg(),
        {"-y", "-loglevel", "error", "-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:rate=30:duration=10").arg(size),
         "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-c:v", "libx264", "-preset", "veryfast", "-g", "240",
         "-keyint_min", "240", "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
         file + QStringLiteral(".part.mp4")},
        -1);
    QFile::rename(file + QStringLiteral(".part.mp4"), file);
    return file;
}

void serve(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

struct Window {
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    AppDelegate app{prompts};
    MainWindow window{&app};
    QList<std::pair<qint64, bool>> shown; // when, exact
    QElapsedTimer clock;
    qint64 lookAt = -1;

    explicit Window(const QString &clip)
    {
        app.exitProcess = [](int) {};
        app.log = [](const QString &) {};
        app.awakeFromNib(&window);
        app.applicationDidFinishLaunching();
        window.resize(1180, 760);
        window.show();
        clock.start();
        QObject::connect(app.scrubber, &PreviewScrubber::pictureShown,
                         [this](double, bool exact) { shown.append({clock.elapsed(), exact}); });
        QObject::connect(app.viewPreview, &PreviewImageView::lookShown, [this] { lookAt = clock.elapsed(); });
        // The extracted frame's look at the view's size is the exact frame too.
        QObject::connect(app.viewPreview, &PreviewImageView::quickLookShown,
                         [this] { shown.append({clock.elapsed(), true}); });
        prompts->openAnswers.push_back(clip);
        app.OnOpen();
        QElapsedTimer wait;
        wait.start();
        while ((!app.scrubber->decoder().finished() || app.framePending() || app.timerSetInitialThumbnail)
               && wait.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        serve(3000);
    }

    // Lets go at the handle's position; the times until the exact frame is
    // shown and until the full frame's look is drawn.
    std::pair<double, double> release(DoubleSlider *slider)
    {
        const qint64 t0 = clock.elapsed();
        lookAt = -1;
        shown.clear();
        slider->setSliderDown(false);
        double exact = -1;
        while (clock.elapsed() - t0 < 10000 && lookAt < 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        for (const auto &[at, isExact] : std::as_const(shown))
            if (isExact && exact < 0)
                exact = double(at - t0);
        // The full look is the exact frame as well, when nothing came before it.
        if (exact < 0 && lookAt >= 0)
            exact = double(lookAt - t0);
        return {exact, lookAt < 0 ? -1.0 : double(lookAt - t0)};
    }
};

void Scrub(benchmark::State &state, const QString &size)
{
    Window w(longGopClip(size));
    DoubleSlider *slider = w.app.sliderPos;
    for (auto _ : state) {
        slider->setSliderPosition(100);
        slider->setSliderDown(true);
        serve(100);
        w.shown.clear();
        const qint64 t0 = w.clock.elapsed();
        int tick = 100;
        while (w.clock.elapsed() - t0 < 3000) {
            tick += 3;
            slider->setSliderPosition(tick);
            serve(16);
        }
        const double seconds = double(w.clock.elapsed() - t0) / 1000.0;
        int exact = 0;
        for (const auto &shown : std::as_const(w.shown))
            exact += shown.second;
        state.counters["pictures_per_s"] = double(w.shown.size()) / seconds;
        state.counters["exact_per_s"] = double(exact) / seconds;
        const auto [nearExact, nearLook] = w.release(slider);
        state.counters["release_exact_ms"] = nearExact;
        state.counters["release_look_ms"] = nearLook;
        serve(500);
        // Far back, into the first stretch between keyframes, in one step.
        slider->setSliderDown(true);
        slider->setSliderPosition(150);
        serve(50);
        const auto [farExact, farLook] = w.release(slider);
        state.counters["jump_exact_ms"] = farExact;
        state.counters["jump_look_ms"] = farLook;
        serve(500);
    }
}
BENCHMARK_CAPTURE(Scrub, 1080p, QStringLiteral("1920x1080"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Scrub, 4K, QStringLiteral("3840x2160"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    usePrivateHome(QStringLiteral("mirlonda-bench-home"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
