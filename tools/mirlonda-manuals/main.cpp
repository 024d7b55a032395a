// mirlonda-manuals: writes the manual pages of the programs from their
// templates, with the OPTIONS of each taken from the program's own option
// table (the one its parser and --help use).
//   mirlonda-manuals PROGRAM TEMPLATE OUTPUT
#include "app/CommandLine.h"
#include "job/FarmCommand.h"
#include "job/ManualPage.h"
#include "job/RenderOptions.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: mirlonda-manuals mirlonda|mirlonda-render|mirlonda-farm TEMPLATE OUTPUT\n");
        return 2;
    }
    const QString program = args[1];
    const QList<ManualOption> options = program == QLatin1String("mirlonda")          ? windowManualOptions()
                                        : program == QLatin1String("mirlonda-render") ? renderManualOptions()
                                        : program == QLatin1String("mirlonda-farm")   ? farmManualOptions()
                                                                                      : QList<ManualOption>();
    if (options.isEmpty()) {
        std::fprintf(stderr, "mirlonda-manuals: no option table for %s\n", qPrintable(program));
        return 2;
    }
    QFile in(args[2]), out(args[3]);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "mirlonda-manuals: cannot read %s or write %s\n", qPrintable(args[2]), qPrintable(args[3]));
        return 1;
    }
    const QByteArray page = filledManual(QString::fromUtf8(in.readAll()), options).toUtf8();
    return out.write(page) == page.size() ? 0 : 1;
}
