// mirlonda-convert VIDEO OUTPUT_FOLDER [START_PERCENT END_PERCENT]
//
// Converts VIDEO with the default look through the application's own job
// (the same steps, working folder and checks as Save) without a person:
// the folder panel is answered with OUTPUT_FOLDER and alerts are printed.
// The working folders lie in a private temporary home folder, removed at the
// end, so a running application's folders are never touched.
// Prints the time of every tool run, of the filtering, and the total.
#include "app/ui/AppDelegate.h"
#include "app/ui/MainWindow.h"
#include "media/Probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>

namespace {

class UnattendedPrompts : public Prompts {
public:
    QString folder;
    int alert(QWidget *, const QString &message, const QString &informative, const QStringList &buttons) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(message), qPrintable(informative));
        return int(buttons.size()) - 1;
    }
    QString chooseOpenFile(QWidget *, const QStringList &) override { return {}; }
    QString chooseFolder(QWidget *, const QString &) override { return folder; }
    void openUrl(const QUrl &) override {}
};

const char *runName(std::uint64_t state)
{
    static const char *names[] = {"extract sound", "extract frames", "encode frames",
                                  "add sound",     "encode mp4",     "cut kept range"};
    return state < 6 ? names[state] : "?";
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir privateHome(QDir::tempPath() + QStringLiteral("/mirlonda-convert-XXXXXX"));
    if (!privateHome.isValid()) {
        std::fprintf(stderr, "mirlonda-convert: no temporary folder could be made in %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }
    qputenv("HOME", QFile::encodeName(privateHome.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(privateHome.path() + QStringLiteral("/.config")));
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 3 && args.size() != 5) {
        std::fprintf(stderr, "usage: mirlonda-convert VIDEO OUTPUT_FOLDER [START_PERCENT END_PERCENT]\n");
        return 2;
    }

    auto prompts = std::make_shared<UnattendedPrompts>();
    prompts->folder = QFileInfo(args[2]).absoluteFilePath();
    AppDelegate app(prompts);
    // The driver ends the process itself, after printing (quitting closes
    // the main window, which would otherwise end it at once).
    app.exitProcess = [](int) {};
    app.log = [](const QString &) {};
    MainWindow window(&app);
    app.awakeFromNib(&window);
    if (!app.applicationDidFinishLaunching() || !app.ensureFfmpegAvailable())
        return 1;

    auto record = std::make_shared<NodeImageInformation>();
    record->setSPath(QFileInfo(args[1]).absoluteFilePath());
    storeProbe(*record, probeMedia(app.sffmpegPath, record->sPath()));
    app.obj_Video = record;
    app.f_Cut_Percent_Menor = args.size() == 5 ? args[3].toFloat() : 0.0f;
    app.f_Cut_Percent_Maior = args.size() == 5 ? args[4].toFloat() : 100.0f;

    // Watch the job from outside: a tool run lasts while `terminated` is
    // false; the filtering lies between the frame extraction and the encode.
    QElapsedTimer clock;
    std::map<std::uint64_t, double> runStart, runSeconds;
    double framesExtractedAt = -1, encodeStartedAt = -1;
    bool running = false;
    QTimer watch;
    const auto look = [&] {
        const double now = clock.nsecsElapsed() / 1e9;
        if (!app.terminated && !running) {
            running = true;
            runStart[app.u_Type_Progress] = now;
            if (app.u_Type_Progress == 2)
                encodeStartedAt = now;
        } else if (app.terminated && running) {
            running = false;
            runSeconds[app.u_Type_Progress] = now - runStart[app.u_Type_Progress];
            if (app.u_Type_Progress == 1)
                framesExtractedAt = now;
        }
    };
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, look);

    bool success = false;
    QObject::connect(&app, &AppDelegate::jobEnded, [&](bool ok) {
        look(); // the last run ends the job before the next look
        success = ok;
        application.quit();
    });
    clock.start();
    watch.start();
    app.OnSave();
    if (!app.m_b_Saving)
        return 1;
    application.exec();
    const double total = clock.nsecsElapsed() / 1e9;

    for (const auto &[state, seconds] : runSeconds) {
        std::printf("%s: %.3f s\n", runName(state), seconds);
        if (state == 1 && encodeStartedAt >= 0)
            std::printf("filter %lld frames: %.3f s\n", static_cast<long long>(app.arrayImages.size()),
                        encodeStartedAt - framesExtractedAt);
    }
    std::printf("total: %.3f s\n", total);
    return success ? 0 : 1;
}
