// mirlonda-farm: mirlonda-render shared out over a cluster's nodes.
#include "job/FarmCommand.h"
#include "job/RenderCommand.h"
#include "job/StopSignals.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>

// Hands the arguments after the program name to the farm command, while a signal handler leaves
// the number of the last stop signal in an atomic that the command reads through a pointer.
static std::atomic<int> stopSignal{0};

// A handler can interrupt any code, so it does no more than store.
static void onSignal(int number) { stopSignal = number; }

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirlonda-farm"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRLONDA_VERSION));
    catchStopSignals(onSignal);

    const RenderConsole console = standardConsole();
    FarmPrograms programs;
    // Needs the application object above; the render program is taken from this directory, not
    // from PATH.
    const QDir here(QCoreApplication::applicationDirPath());
    programs.render = here.filePath(QStringLiteral("mirlonda-render"));
    programs.farm = QCoreApplication::applicationFilePath();
    return runFarmCommand(QCoreApplication::arguments().mid(1), console, programs, &stopSignal);
}
