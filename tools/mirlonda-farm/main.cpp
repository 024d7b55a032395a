// mirlonda-farm: mirlonda-render shared out over a cluster's nodes.
#include "job/FarmCommand.h"
#include "job/StopSignals.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <cstdio>

static std::atomic<int> stopSignal{0};

static void onSignal(int number) { stopSignal = number; }

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirlonda-farm"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRLONDA_VERSION));
    catchStopSignals(onSignal);

    FarmConsole console;
    console.out = [](const QString &text) {
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
    };
    console.err = [](const QString &text) {
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    };
    FarmPrograms programs;
    const QDir here(QCoreApplication::applicationDirPath());
    programs.render = here.filePath(QStringLiteral("mirlonda-render"));
    programs.farm = QCoreApplication::applicationFilePath();
    return runFarmCommand(QCoreApplication::arguments().mid(1), console, programs, &stopSignal);
}
