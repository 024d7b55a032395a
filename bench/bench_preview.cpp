// Time from an adjustment slider's change to the finished redraw of the
// preview, with the default cartoon look, for two frame sizes. The baseline
// is the same redraw with the frame drawn as it is (no look), so the ratio
// shows what the look costs on top of the drawing itself.
#include "app/ui/AppDelegate.h"
#include "app/ui/DoubleSlider.h"
#include "app/ui/MainWindow.h"
#include "effects/FrameEffectChain.h"
#include "preview/Geometry.h"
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
