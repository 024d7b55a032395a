#include "app/ui/AppDelegate.h"
#include "app/ui/MainWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirlonda"));
    QApplication::setApplicationVersion(QStringLiteral(MIRLONDA_VERSION));
    AppDelegate delegate;
    MainWindow window(&delegate);
    delegate.awakeFromNib(&window);
    if (!delegate.applicationDidFinishLaunching())
        return 0;
    return application.exec();
}
