// mirlonda-render: the looks of Mirlonda for batches and scripts.
#include "base/SystemMemory.h"
#include "job/RenderCommand.h"
#include "job/StopSignals.h"
#include "media/SourceFile.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>

static std::atomic<bool> interrupted{false};
static std::atomic<int> caught{0};

static void onSignal(int signal)
{
    caught = signal;
    interrupted = true;
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirlonda-render"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRLONDA_VERSION));

    catchStopSignals(onSignal);
    // Big frames are loaded whole: Qt's image limit follows the memory budget.
    applyImageAllocationLimit();
    std::signal(SIGPIPE, SIG_IGN);

    const RenderConsole console = standardConsole();
    // From argv itself: a name that is not UTF-8 is given a link that opens.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << openablePath(QByteArray(argv[i]));
    const int status = runRenderCommand(arguments, console, &interrupted, QCoreApplication::applicationDirPath());
    // Stopped by a signal: 128 + its number, as the shells and coreutils tell it.
    return status == RenderInterrupted && caught > 0 ? 128 + caught : status;
}
