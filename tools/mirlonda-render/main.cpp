// mirlonda-render: the looks of Mirlonda for batches and scripts.
#include "base/PrivateFolder.h"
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

static void onSignal(int) { interrupted = true; }

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirlonda-render"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRLONDA_VERSION));

    catchStopSignals(onSignal);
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
    return runRenderCommand(arguments, console, &interrupted, QCoreApplication::applicationDirPath());
}
