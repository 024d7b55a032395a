// mirlonda-render: the looks of Mirlonda for batches and scripts.
#include "base/PrivateFolder.h"
#include "base/SystemMemory.h"
#include "job/RenderCommand.h"
#include "job/StopSignals.h"
#include "media/SourceFile.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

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

    RenderConsole console;
    console.out = [](const QString &text) {
        std::fputs(files::pathBytes(text).constData(), stdout); // names with their own bytes
        std::fflush(stdout);
    };
    console.err = [](const QString &text) {
        std::fputs(files::pathBytes(text).constData(), stderr);
        std::fflush(stderr);
    };
    console.errIsTerminal = ::isatty(STDERR_FILENO);
    struct winsize size {};
    if (console.errIsTerminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40)
        console.terminalColumns = size.ws_col;
    // From argv itself: a name that is not UTF-8 is given a link that opens.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << openablePath(QByteArray(argv[i]));
    const int status = runRenderCommand(arguments, console, &interrupted, QCoreApplication::applicationDirPath());
    // Stopped by a signal: 128 + its number, as the shells and coreutils tell it.
    return status == RenderInterrupted && caught > 0 ? 128 + caught : status;
}
