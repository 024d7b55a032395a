#include "base/SystemMemory.h"
#include "app/CommandLine.h"
#include "app/Translations.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/InstanceChannel.h"
#include "app/ui/MainWindow.h"
#include "media/SourceFile.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QDir>
#include <QIcon>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char **argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << openablePath(QByteArray(argv[i])); // a name that is not UTF-8 gets a link that opens
    return list;
}

// The icon drawn in the title bar and the task switcher; the same pictures
// the installation puts into the icon theme.
QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

int main(int argc, char **argv)
{
    // --help, --version and mistakes are answered before any window exists,
    // so they also work without a display.
    const CommandLineRequest request = parseCommandLine(argumentsOf(argc, argv), QDir::currentPath());
    if (!request.runWindow) {
        std::fputs(request.output.toLocal8Bit().constData(), stdout);
        std::fputs(request.error.toLocal8Bit().constData(), stderr);
        return request.exitCode;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirlonda"));
    QApplication::setApplicationVersion(QStringLiteral(MIRLONDA_VERSION));
    // Video frames are loaded whole: Qt's image limit follows the memory budget.
    applyImageAllocationLimit();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.mirlonda.Mirlonda"));
    QApplication::setWindowIcon(applicationIcon());
    // A window of this user on this display is already up: it gets the file
    // (or is brought to the front) and this start ends.
    InstanceChannel channel(InstanceChannel::socketPathForThisSession());
    if (channel.handOver(request.videoPath))
        return 0;
    installTranslations(QLocale::system(), translationFolders(QCoreApplication::applicationDirPath()));
    AppDelegate delegate;
    // --quiet: errors only; --verbose: informational messages as well.
    if (request.verbosity < 0) {
        delegate.log = {};
        QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false\n*.info=false\n*.debug=false"));
    } else if (request.verbosity > 0) {
        QLoggingCategory::setFilterRules(QStringLiteral("*.info=true"));
    }
    MainWindow window(&delegate);
    delegate.awakeFromNib(&window);
    // The other instance may have taken the working folders a moment ago
    // and not be listening yet: it is given a little while.
    delegate.handOverToRunningInstance = [&channel, path = request.videoPath] {
        if (!channel.available())
            return false;
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (channel.handOver(path, 1000))
                return true;
            QThread::msleep(200);
        }
        return false;
    };
    if (!delegate.applicationDidFinishLaunching())
        return 0;
    channel.listen();
    QObject::connect(&channel, &InstanceChannel::fileReceived, &delegate, &AppDelegate::openFromAnotherStart);
    // A file given on the command line (or by "Open With") opens once the
    // window is up, exactly as if it had been chosen in the open panel.
    if (!request.videoPath.isEmpty())
        QTimer::singleShot(0, &delegate, [&delegate, path = request.videoPath] { delegate.openVideo(path); });
    return application.exec();
}
