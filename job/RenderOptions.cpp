#include "job/RenderOptions.h"

#include "job/Segments.h"

#include "settings/EffectTypes.h"
#include "settings/Presets.h"
#include "settings/RecordDescription.h"
#include "settings/RecordFields.h"

#include <QCommandLineParser>

#include <algorithm>
#include <functional>

namespace {

// Where the help text of an option starts, and how wide the help is.
constexpr int kHelpColumn = 23;
constexpr int kHelpWidth = 80;

bool parseInt(const QString &text, int low, int high, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// "START:END", both percentages with 0 <= START < END <= 100.
bool parseTrim(const QString &text, double *start, double *end)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    bool ok1 = false, ok2 = false;
    const double s = parts[0].toDouble(&ok1), e = parts[1].toDouble(&ok2);
    if (!ok1 || !ok2 || !(s >= 0.0) || !(e <= 100.0) || !(s < e))
        return false;
    *start = s;
    *end = e;
    return true;
}

QStringList formatNames()
{
    QStringList names;
    for (encoding::Container c : encoding::containers())
        names << encoding::containerName(c);
    return names;
}

// What the options gather before the settings are put together.
struct Gathered {
    RenderOptions o;
    const EffectTypeInfo *effect = nullptr;
    QList<QPair<QString, QString>> sets;
};

// One option: its spellings, what the help calls its value (none for a
// flag), its help ("\n" goes on in the next line) and what it does with each
// value given; that returns an error text, or nothing.
struct OptionSpec {
    char letter; // the short spelling, 0 for none
    const char *name;
    const char *valueName;
    QString help;
    std::function<QString(Gathered &, const QString &value)> take;
};

// What an option that only stores its value, or only switches a flag, does.
std::function<QString(Gathered &, const QString &)> stores(QString RenderOptions::*field)
{
    return [field](Gathered &g, const QString &v) {
        g.o.*field = v;
        return QString();
    };
}
std::function<QString(Gathered &, const QString &)> switchesOn(bool RenderOptions::*flag)
{
    return [flag](Gathered &g, const QString &) {
        g.o.*flag = true;
        return QString();
    };
}

const QList<OptionSpec> &optionSpecs()
{
    static const RenderOptions defaults;
    static const QList<OptionSpec> specs = {
        {'o', "output", "FILE", QStringLiteral("write the result to FILE (only with one input)"),
         stores(&RenderOptions::outputFile)},
        {0, "out-dir", "DIR",
         QStringLiteral("write NAME.EXT for each input into DIR (created if\nmissing); by default beside the input"),
         stores(&RenderOptions::outDir)},
        {'f', "format", "NAME",
         QStringLiteral("write the result as NAME: %1; by default the output's\nextension decides, else mp4")
             .arg(listedChoices(formatNames())),
         [](Gathered &g, const QString &v) {
             if (!encoding::containerNamed(v))
                 return QStringLiteral("--format expects %1, not \"%2\"").arg(listedChoices(formatNames()), v);
             g.o.format = v;
             return QString();
         }},
        {'y', "overwrite", nullptr, QStringLiteral("replace output files that already exist"),
         switchesOn(&RenderOptions::overwrite)},
        {0, "parents", nullptr, QStringLiteral("make the folders of -o FILE that are missing"),
         switchesOn(&RenderOptions::parents)},
        {0, "preset", "N", QStringLiteral("start from preset N (1 to %1, see --list-presets)").arg(kPresetCount),
         [](Gathered &g, const QString &v) {
             if (!parseInt(v, 1, kPresetCount, &g.o.preset))
                 return QStringLiteral("--preset expects a number from 1 to %1, not \"%2\" (--list-presets shows them)")
                     .arg(kPresetCount)
                     .arg(v);
             return QString();
         }},
        {0, "effect", "NAME", listedChoices(effectTypeNames()),
         [](Gathered &g, const QString &v) {
             const EffectTypeInfo *effect = effectTypeNamed(v);
             if (!effect)
                 return QStringLiteral("--effect expects %1, not \"%2\"").arg(listedChoices(effectTypeNames()), v);
             g.effect = effect;
             return QString();
         }},
        {0, "set", "FIELD=VALUE",
         QStringLiteral("change one setting (may be repeated), applied after\n--preset and --effect"),
         [](Gathered &g, const QString &v) {
             const qsizetype eq = v.indexOf(QLatin1Char('='));
             if (eq <= 0)
                 return QStringLiteral("--set expects FIELD=VALUE, like f_Brightness=20, not \"%1\"").arg(v);
             g.sets.append({v.left(eq), v.mid(eq + 1)});
             return QString();
         }},
        {0, "trim", "START:END", QStringLiteral("keep only START to END, in percent of the duration"),
         [](Gathered &g, const QString &v) {
             if (!parseTrim(v, &g.o.trimStart, &g.o.trimEnd))
                 return QStringLiteral(
                            "--trim expects START:END in percent with 0 <= START < END <= 100, like 10:90, not \"%1\"")
                     .arg(v);
             return QString();
         }},
        {0, "crf", "N", QStringLiteral("H.264 quality, 0 (best) to 51, default %1").arg(defaults.crf),
         [](Gathered &g, const QString &v) {
             if (!parseInt(v, 0, 51, &g.o.crf))
                 return QStringLiteral("--crf expects a number from 0 (best) to 51, not \"%1\"").arg(v);
             return QString();
         }},
        {0, "encoder-preset", "NAME",
         QStringLiteral("H.264 speed against file size, fastest first: %1; default %2")
             .arg(listedChoices(encoderPresetNames()), defaults.encoderPreset),
         [](Gathered &g, const QString &v) {
             if (!encoderPresetNames().contains(v))
                 return QStringLiteral("--encoder-preset expects %1, not \"%2\"")
                     .arg(listedChoices(encoderPresetNames()), v);
             g.o.encoderPreset = v;
             return QString();
         }},
        {'j', "jobs", "N",
         QStringLiteral(
             "frames filtered at the same time, default one per core\nas far as memory allows; the cores are shared out among them"),
         [](Gathered &g, const QString &v) {
             // Each frame in flight holds tens of megabytes at HD sizes.
             if (!parseInt(v, 1, 64, &g.o.jobs))
                 return QStringLiteral("--jobs expects a number of workers from 1 to 64, not \"%1\"").arg(v);
             return QString();
         }},
        {0, "threads", "N",
         QStringLiteral("CPUs this render and its tools may use, default all that\nthe process may run on (its CPU affinity)"),
         [](Gathered &g, const QString &v) {
             if (!parseInt(v, 1, 1024, &g.o.threads))
                 return QStringLiteral("--threads expects a number of CPUs from 1 to 1024, not \"%1\"").arg(v);
             return QString();
         }},
        {0, "segment", "K/N",
         QStringLiteral("render only segment K (from 0) of N equal shares of the\nframes, video only, for --join; auto/N takes K from\n"
                        "SLURM_ARRAY_TASK_ID or JOB_COMPLETION_INDEX"),
         stores(&RenderOptions::segment)},
        {0, "plan", "FILE",
         QStringLiteral("the frame count and range the segments share, as\n--write-plan wrote it (without it a segment counts them)"),
         stores(&RenderOptions::planPath)},
        {0, "write-plan", "N",
         QStringLiteral("count the frames of the one input and write the plan\nfor N segments to --plan FILE, then exit"),
         [](Gathered &g, const QString &v) {
             if (!parseInt(v, 1, 10000, &g.o.writePlanSegments))
                 return QStringLiteral("--write-plan expects a number of segments from 1 to 10000, not \"%1\"").arg(v);
             return QString();
         }},
        {0, "join", nullptr,
         QStringLiteral("join: the inputs are SOURCE SEGMENT..., in order; the\npicture is copied, the source's sound encoded once, into -o"),
         switchesOn(&RenderOptions::join)},
        {0, "progress", "FILE",
         QStringLiteral("write progress as key=value lines to FILE (- for\nstandard output), ending each report with progress=..."),
         stores(&RenderOptions::progressPath)},
        {0, "list-presets", nullptr, QStringLiteral("list the presets and exit"),
         switchesOn(&RenderOptions::listPresets)},
        {'q', "quiet", nullptr, QStringLiteral("print nothing but errors"), switchesOn(&RenderOptions::quiet)},
        {'v', "verbose", nullptr, QStringLiteral("also say how each input is read and written"),
         switchesOn(&RenderOptions::verbose)},
        {'h', "help", nullptr, QStringLiteral("show this help and exit"), switchesOn(&RenderOptions::help)},
        {'V', "version", nullptr, QStringLiteral("show the version and exit"), switchesOn(&RenderOptions::version)},
    };
    return specs;
}

const OptionSpec *findSpec(const QString &name)
{
    for (const OptionSpec &option : optionSpecs())
        if (name == QLatin1String(option.name) || (option.letter && name == QLatin1Char(option.letter)))
            return &option;
    return nullptr;
}

// QCommandLineParser takes bundled short options apart itself ("-qyj4" is
// -q -y -j 4) and gives an option that takes a value the next argument,
// whatever it looks like.
bool parseWith(QCommandLineParser &parser, const QStringList &arguments)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    for (const OptionSpec &option : optionSpecs()) {
        QStringList names;
        if (option.letter)
            names << QString(QLatin1Char(option.letter));
        names << QString::fromLatin1(option.name);
        parser.addOption(option.valueName ? QCommandLineOption(names, option.help, QString::fromLatin1(option.valueName))
                                        : QCommandLineOption(names, option.help));
    }
    return parser.parse(QStringList{QStringLiteral("mirlonda-render")} + arguments);
}

// Why the parser refused the arguments, in this program's words.
QString usageProblem(const QCommandLineParser &parser, const QStringList &arguments)
{
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().first();
        const QString asLong = QStringLiteral("--") + name;
        const bool spelledLong = name.size() > 1
                                 || std::any_of(arguments.begin(), arguments.end(), [&](const QString &a) {
                                        return a == asLong || a.startsWith(asLong + QLatin1Char('='));
                                    });
        return QStringLiteral("unknown option \"%1\"").arg(spelledLong ? asLong : QStringLiteral("-") + name);
    }
    // Otherwise it refuses only a value: one missing after the last
    // argument, or one given to a flag.
    QCommandLineParser withValue;
    if (!arguments.isEmpty() && parseWith(withValue, arguments + QStringList{QString()}))
        return QStringLiteral("option \"%1\" needs a value").arg(arguments.last());
    for (const QString &arg : arguments) {
        if (arg == QLatin1String("--"))
            break;
        if (!arg.startsWith(QLatin1Char('-')) || !arg.contains(QLatin1Char('=')))
            continue;
        // "--quiet=1", or "-q=1" and "-yq=1" where the last letter is meant.
        const bool isLong = arg.startsWith(QLatin1String("--"));
        const QString name = isLong ? arg.mid(2).section(QLatin1Char('='), 0, 0)
                                    : arg.section(QLatin1Char('='), 0, 0).right(1);
        const OptionSpec *option = findSpec(name);
        if (option && !option->valueName)
            return QStringLiteral("option \"%1%2\" takes no value")
                .arg(isLong ? QStringLiteral("--") : QStringLiteral("-"), name);
    }
    return parser.errorText();
}

} // namespace

std::optional<bool> renderOptionTakesValue(const QString &spelling)
{
    if (spelling.startsWith(QLatin1String("--"))) {
        const QString name = spelling.mid(2).section(QLatin1Char('='), 0, 0);
        const OptionSpec *option = findSpec(name);
        if (!option || name.size() < 2)
            return std::nullopt;
        return option->valueName && !spelling.contains(QLatin1Char('='));
    }
    if (!spelling.startsWith(QLatin1Char('-')) || spelling.size() < 2)
        return std::nullopt;
    // Bundled letters: a letter that takes a value takes the rest, or the
    // next argument when it is the last.
    for (qsizetype i = 1; i < spelling.size(); ++i) {
        const OptionSpec *option = findSpec(spelling.mid(i, 1));
        if (!option)
            return std::nullopt;
        if (option->valueName)
            return i == spelling.size() - 1;
    }
    return false;
}

const QStringList &encoderPresetNames()
{
    static const QStringList names = {
        QStringLiteral("ultrafast"), QStringLiteral("superfast"), QStringLiteral("veryfast"),
        QStringLiteral("faster"),    QStringLiteral("fast"),      QStringLiteral("medium"),
        QStringLiteral("slow"),      QStringLiteral("slower"),    QStringLiteral("veryslow")};
    return names;
}

RenderOptionsParse parseRenderOptions(const QStringList &arguments)
{
    auto fail = [](const QString &message) { return RenderOptionsParse{std::nullopt, message}; };
    QCommandLineParser parser;
    if (!parseWith(parser, arguments))
        return fail(usageProblem(parser, arguments));

    Gathered g;
    g.o.inputs = parser.positionalArguments();
    for (const OptionSpec &option : optionSpecs()) {
        const QString name = QString::fromLatin1(option.name);
        const QStringList values = option.valueName       ? parser.values(name)
                                   : parser.isSet(name) ? QStringList{QString()}
                                                        : QStringList{};
        for (const QString &value : values)
            if (const QString problem = option.take(g, value); !problem.isEmpty())
                return fail(problem);
    }
    RenderOptions &o = g.o;
    if (o.help || o.version || o.listPresets)
        return {o, {}};

    if (o.preset > 0) {
        RecordList presets;
        Fill_Presets(presets);
        o.settings.copyEffectSettingsFrom(*presets.at(o.preset - 1));
    }
    if (g.effect)
        o.settings.setU_Type(g.effect->type);
    for (const auto &[field, value] : g.sets) {
        const QString problem = setRecordField(o.settings, field, value);
        if (!problem.isEmpty())
            return fail(QStringLiteral("--set %1").arg(problem));
    }

    if (o.inputs.isEmpty())
        return fail(QStringLiteral("no input video given"));
    const bool segmented = !o.segment.isEmpty() || o.writePlanSegments > 0;
    if (segmented && o.inputs.size() > 1)
        return fail(QStringLiteral("--segment and --write-plan take one input, but %1 were given").arg(o.inputs.size()));
    if (o.writePlanSegments > 0 && o.planPath.isEmpty())
        return fail(QStringLiteral("--write-plan needs --plan FILE, the file to write"));
    if (o.writePlanSegments > 0 && !o.segment.isEmpty())
        return fail(QStringLiteral("give either --write-plan or --segment, not both"));
    if (o.join && segmented)
        return fail(QStringLiteral("--join joins segments already rendered; it takes neither --segment nor --write-plan"));
    if (o.join && (o.inputs.size() < 2 || o.outputFile.isEmpty()))
        return fail(QStringLiteral("--join needs -o OUT, then the source and its segments in order: -o OUT SOURCE SEGMENT..."));
    if (o.join) // -o names the one result of many inputs
        return {o, {}};
    if (!o.segment.isEmpty()) {
        QString problem;
        if (!segments::parseSegmentSpec(o.segment, &problem))
            return fail(problem);
    }
    if (!o.segment.isEmpty() && o.outputFile.isEmpty())
        return fail(QStringLiteral("--segment needs -o, the segment's file"));
    if (!o.outputFile.isEmpty() && o.inputs.size() > 1)
        return fail(QStringLiteral("-o names one output file, but %1 inputs were given; use --out-dir").arg(o.inputs.size()));
    if (!o.outputFile.isEmpty() && !o.outDir.isEmpty())
        return fail(QStringLiteral("give either -o or --out-dir, not both"));
    if (o.outputFile == QLatin1String("-") && o.progressPath == QLatin1String("-"))
        return fail(QStringLiteral("-o - writes the video to standard output, so --progress cannot go there too; "
                                   "give --progress a file"));
    if (o.quiet && o.verbose)
        return fail(QStringLiteral("give either --quiet or --verbose, not both"));
    return {o, {}};
}

QString renderUsage()
{
    QString options;
    for (const OptionSpec &option : optionSpecs()) {
        QString spelling = option.letter ? QStringLiteral("  -%1, ").arg(QLatin1Char(option.letter))
                                       : QStringLiteral("      ");
        spelling += QStringLiteral("--") + QLatin1String(option.name);
        if (option.valueName) // "--set FIELD=VALUE" reads better than "--set=FIELD=VALUE"
            spelling += (QByteArray(option.valueName).contains('=') ? QLatin1Char(' ') : QLatin1Char('='))
                        + QLatin1String(option.valueName);
        spelling = spelling.size() < kHelpColumn ? spelling.leftJustified(kHelpColumn)
                                                 : spelling + QStringLiteral("  ");
        // Each line of the help, broken between words where it would run over.
        QStringList lines;
        for (QString line : option.help.split(QLatin1Char('\n'))) {
            qsizetype cut = 0;
            auto room = [&] { return kHelpWidth - 1 - (lines.isEmpty() ? spelling.size() : kHelpColumn); };
            while (line.size() > room() && (cut = line.lastIndexOf(QLatin1Char(' '), room())) > 0) {
                lines << line.left(cut);
                line = line.mid(cut + 1);
            }
            lines << line;
        }
        options += spelling + lines.first() + QLatin1Char('\n');
        for (const QString &line : lines.mid(1))
            options += QString(kHelpColumn, QLatin1Char(' ')) + line + QLatin1Char('\n');
    }
    QString fields;
    const NodeImageInformation defaults;
    for (const RecordFieldInfo &f : recordFields())
        fields +=
            QStringLiteral("  %1  %2  %3\n").arg(f.name, -26).arg(recordFieldText(defaults, f.name), -4).arg(f.meaning);
    return QStringLiteral("Usage: mirlonda-render [OPTION]... INPUT...\n"
                          "Renders each INPUT video with a Mirlonda look into an MP4 file (H.264, the sound kept).\n"
                          "\n"
                          "%1"
                          "\n"
                          "Settings for --set, with their defaults:\n%2"
                          "\n"
                          "An input is never written over. A file is written under a private name and\n"
                          "takes its name when complete; a character device (-o /dev/null) or a named pipe\n"
                          "is written into as a stream (a fragmented MP4). A symbolic link as output is\n"
                          "refused unless it leads to a device or a pipe (such as /dev/stdout): name the\n"
                          "file itself. Folders, sockets and block devices are refused.\n"
                          "Exit status: 0 when every input was converted,\n"
                          "1 when any failed, 2 for wrong usage.\n"
                          "Example: mirlonda-render --preset 2 --set f_Brightness=20 --out-dir out clip.mov\n")
        .arg(options, fields);
}

QList<ManualOption> renderManualOptions()
{
    QList<ManualOption> options;
    for (const OptionSpec &o : optionSpecs())
        options.append({o.letter, QString::fromLatin1(o.name), QString::fromLatin1(o.valueName ? o.valueName : ""), o.help});
    return options;
}

QString renderVersion() { return QStringLiteral("mirlonda-render %1\n").arg(QStringLiteral(MIRLONDA_VERSION)); }

QString presetListing()
{
    RecordList presets;
    Fill_Presets(presets);
    const NodeImageInformation defaults;
    QString text;
    for (int i = 0; i < presets.size(); ++i) {
        const NodeImageInformation &p = *presets[i];
        // What the preset changes, as --set takes it.
        QStringList changed;
        for (const RecordFieldInfo &f : recordFields())
            if (f.name != QLatin1String("u_Type") && recordFieldText(p, f.name) != recordFieldText(defaults, f.name))
                changed << f.name + QLatin1Char('=') + recordFieldText(p, f.name);
        text += QStringLiteral("%1  %2  %3\n")
                    .arg(i + 1, 2)
                    .arg(effectTypeName(p.u_Type()), -7)
                    .arg(changed.isEmpty() ? QStringLiteral("(the defaults)") : changed.join(QLatin1Char(' ')));
    }
    return text;
}
