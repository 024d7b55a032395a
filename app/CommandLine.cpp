#include "app/CommandLine.h"

#include "media/SourceFile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// The options QGuiApplication and QApplication take for themselves; they
// are removed from the arguments later, when the window is made.
void addToolkitOptions(QCommandLineParser &parser)
{
    static const char *const withValue[] = {
        "platform",   "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "geometry", "qwindowicon",
        "icon",       "qwindowtitle",       "title",         "session", "display",         "name",     "style",
        "stylesheet", "qmljsdebugger"};
    static const char *const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const char *name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

QString localPathFromArgument(const QString &argument, const QString &workingFolder)
{
    if (argument.isEmpty())
        return {};
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        // "file://host/…" names a file on another machine.
        const bool otherHost = !url.host().isEmpty() && url.host() != QLatin1String("localhost");
        if (!url.isValid() || !url.isLocalFile() || otherHost)
            return {};
        return QFileInfo(openableLocalFile(url)).absoluteFilePath();
    }
    return QDir::cleanPath(QDir(workingFolder).absoluteFilePath(argument));
}

QList<ManualOption> windowManualOptions()
{
    return {{'h', QStringLiteral("help"), {}, QStringLiteral("Shows this help and exits.")},
            {'V', QStringLiteral("version"), {}, QStringLiteral("Shows the version and exits.")},
            {'v', QStringLiteral("verbose"), {}, QStringLiteral("Also writes the application's informational messages to standard error.")},
            {'q', QStringLiteral("quiet"), {}, QStringLiteral("Writes only errors to standard error.")}};
}

CommandLineRequest parseCommandLine(const QStringList &arguments, const QString &workingFolder)
{
    const QString program = arguments.isEmpty() ? QStringLiteral("mirlonda") : QFileInfo(arguments.first()).fileName();
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Turns a video into a cartoon-styled video: open one video, pick a look from the\n"
                       "preset strip or tune it, trim it, and save it as an MP4 file.\n"
                       "Conversions without a window: mirlonda-render --help."));
    auto optionOf = [](const ManualOption &o) {
        return QCommandLineOption({QString(QLatin1Char(o.letter)), o.name}, o.help);
    };
    const QList<ManualOption> table = windowManualOptions();
    const QCommandLineOption help = optionOf(table[0]), version = optionOf(table[1]), verbose = optionOf(table[2]),
                             quiet = optionOf(table[3]);
    for (const QCommandLineOption &option : {help, version, verbose, quiet})
        parser.addOption(option);
    addToolkitOptions(parser);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A video to open at start."),
                                 QStringLiteral("[FILE]"));

    CommandLineRequest request;
    const bool parsed = parser.parse(arguments.isEmpty() ? QStringList{program} : arguments);
    if (parser.isSet(help)) {
        request.runWindow = false;
        // The usage line names the program, also when no application object exists yet.
        QString text = parser.helpText();
        const int eol = text.indexOf(QLatin1Char('\n'));
        request.output = QStringLiteral("Usage: %1 [options] [FILE]").arg(program) + text.mid(eol);
        return request;
    }
    if (parser.isSet(version)) {
        request.runWindow = false;
        request.output = QStringLiteral("Mirlonda %1\n").arg(QStringLiteral(MIRLONDA_VERSION));
        return request;
    }
    request.verbosity = parser.isSet(quiet) ? -1 : parser.isSet(verbose) ? 1 : 0;
    QString mistake;
    if (!parsed)
        mistake = parser.errorText();
    else if (parser.isSet(quiet) && parser.isSet(verbose))
        mistake = QStringLiteral("Give either --quiet or --verbose, not both.");
    else if (parser.positionalArguments().size() > 1)
        mistake = QStringLiteral("Only one video can be opened at a time; give at most one FILE.");
    else if (!parser.positionalArguments().isEmpty()) {
        request.videoPath = localPathFromArgument(parser.positionalArguments().first(), workingFolder);
        if (request.videoPath.isEmpty())
            mistake = QStringLiteral("\"%1\" is not a local file; give the path of a video on this computer.")
                          .arg(parser.positionalArguments().first());
    }
    if (!mistake.isEmpty()) {
        request.runWindow = false;
        request.exitCode = 2;
        request.error = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, mistake);
    }
    return request;
}
