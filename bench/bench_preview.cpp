// Time from an adjustment slider's change to the finished redraw of the
// preview, with the default cartoon look, for two frame sizes. The baseline
// is the same redraw with the frame drawn as it is (no look), so the ratio
// shows what the look costs on top of the drawing itself.
//
// PreviewLook/LOOK is what the preview's worker does for a 1080p frame shown
// in a view of 1104 × 621 device pixels (the look on the whole frame, scaled
// to the view), and Chain/LOOK the look alone, as bench_effects measures it,
// on the same frame in the same run: their ratio is the preview's overhead.
// Both on the calling thread alone; run under taskset for one core.
#include "app/ui/AppDelegate.h"
#include "app/ui/DoubleSlider.h"
#include "app/ui/MainWindow.h"
#include "bench/BenchFrames.h"
#include "effects/FrameEffectChain.h"
#include "preview/Geometry.h"
#include "preview/PreviewLook.h"
#include "effects/EffectWorkers.h"
#include "preview/ui/PreviewImageView.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// A frame with edges and gradients, so the effects have work to do.
QImage syntheticFrame(int width, int height)
{
    QImage frame(width, height, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor(20, 90, 200));
    g.setColorAt(1, QColor(240, 180, 40));
    p.fillRect(frame.rect(), g);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv((i * 37) % 360, 200, 220));
        p.drawEllipse(QPointF((i * 97) % width, (i * 53) % height), width / 14.0, height / 10.0);
    }
    return frame;
}

struct Window {
    AppDelegate app;
    MainWindow window{&app};
    Window(int width, int height)
    {
        app.log = [](const QString &) {};
        app.awakeFromNib(&window);
        window.resize(1180, 760);
        window.show();
        QApplication::processEvents();
        app.obj_Video = std::make_shared<NodeImageInformation>();
        app.obj_Video->setImgVideo(syntheticFrame(width, height));
    }
};

void sliderChangeToRedraw(benchmark::State &state)
{
    Window w(int(state.range(0)), int(state.range(1)));
    double value = 0;
    for (auto _ : state) {
        value = value >= 50 ? -50 : value + 1;
        w.app.sliderBrightness()->setDoubleValue(value);
        emit w.app.sliderBrightness()->moved(value);
        w.app.viewPreview->repaint(); // the display pass the handler asked for
    }
    state.counters["preview_w"] = w.app.viewPreview->width();
    state.counters["preview_h"] = w.app.viewPreview->height();
}

// Baseline: the same redraw without the look, the frame scaled into the view.
void drawFrameOnly(benchmark::State &state)
{
    Window w(int(state.range(0)), int(state.range(1)));
    PreviewImageView *view = w.app.viewPreview;
    QImage canvas(view->size(), QImage::Format_RGB32);
    const QImage frame = w.app.obj_Video->imgVideo();
    for (auto _ : state) {
        QPainter p(&canvas);
        p.fillRect(canvas.rect(), Qt::black);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(return_Best_Fit_Frame(QSizeF(frame.size()), QSizeF(view->size())), frame);
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

// The look alone, to see where the time goes.
void lookOnly(benchmark::State &state)
{
    const QImage frame = syntheticFrame(int(state.range(0)), int(state.range(1)));
    const NodeImageInformation record;
    for (auto _ : state)
        benchmark::DoNotOptimize(frameEffectChain(frame, record).constBits());
}

NodeImageInformation recordOfType(std::uint64_t type)
{
    NodeImageInformation record;
    record.setU_Type(type);
    return record;
}

void lookOnOneThread(benchmark::State &state, bool preview)
{
    const QImage &frame = [] () -> const QImage & {
        static const QImage f = benchTestFrame(1920, 1080);
        return f;
    }();
    const NodeImageInformation record = recordOfType(std::uint64_t(state.range(0)));
    effects::setEffectThreadCount(1);
    for (auto _ : state) {
        const QImage look = preview ? previewLook(frame, record, QSize(1104, 621)) : frameEffectChain(frame, record);
        benchmark::DoNotOptimize(look.constBits());
    }
    effects::setEffectThreadCount(0);
}

void registerLooks()
{
    const char *names[] = {"", "cartoon", "toon", "sketch"};
    for (int type : {1, 2, 3})
        for (bool preview : {false, true})
            benchmark::RegisterBenchmark((std::string(preview ? "PreviewLook/" : "Chain/") + names[type]).c_str(),
                                         [preview](benchmark::State &state) { lookOnOneThread(state, preview); })
                ->Arg(type)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
}

} // namespace

BENCHMARK(drawFrameOnly)->Args({640, 360})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(sliderChangeToRedraw)->Args({640, 360})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(lookOnly)->Args({640, 360})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Headless, and nothing written into the real home folder.
    static QTemporaryDir home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerLooks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
