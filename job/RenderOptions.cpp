#include "job/RenderOptions.h"

#include "settings/Presets.h"
#include "settings/RecordFields.h"

#include <QRegularExpression>

namespace {

const char *const kEffectNames[] = {"cartoon", "toon", "sketch"};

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

QString effectName(std::uint64_t type)
{
    return type >= 1 && type <= 3 ? QString::fromLatin1(kEffectNames[type - 1]) : QStringLiteral("none");
}

} // namespace

RenderOptionsParse parseRenderOptions(const QStringList &arguments)
{
    RenderOptions o;
    QString effect;
    QList<QPair<QString, QString>> sets;
    auto fail = [](const QString &message) { return RenderOptionsParse{std::nullopt, message}; };

    // Options that take a value, long name and short letter (if any).
    struct ValueOption { const char *name; char letter; };
    static const ValueOption valueOptions[] = {{"output", 'o'}, {"out-dir", 0}, {"preset", 0}, {"effect", 0},
                                               {"set", 0},      {"trim", 0},    {"crf", 0},    {"jobs", 'j'}};
    static const QPair<char, const char *> flags[] = {{'q', "quiet"}, {'h', "help"}, {'V', "version"}, {'y', "overwrite"}};
    auto isFlagLetter = [](QChar c) {
        for (const auto &f : flags)
            if (c == QLatin1Char(f.first))
                return true;
        return false;
    };
    // An option that takes the next argument as its value ("-o", "--set").
    auto takesNext = [](const QString &arg) {
        for (const ValueOption &v : valueOptions)
            if (arg == QLatin1String("--") + QLatin1String(v.name) || (v.letter && arg == QStringLiteral("-%1").arg(QLatin1Char(v.letter))))
                return true;
        return false;
    };
    // Bundled short flags ("-qy", "-qj4") are taken apart first.
    QStringList args;
    for (int i = 0; i < arguments.size(); ++i) {
        QString arg = arguments[i];
        if (!args.isEmpty() && takesNext(args.last())) {
            args << arg; // a value, even one that starts with "-"
            continue;
        }
        if (arg == QLatin1String("--")) {
            args += arguments.mid(i);
            break;
        }
        while (arg.size() > 2 && arg[0] == QLatin1Char('-') && arg[1] != QLatin1Char('-') && isFlagLetter(arg[1])) {
            args << arg.left(2);
            arg = QLatin1Char('-') + arg.mid(2);
        }
        args << arg;
    }

    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args[i];
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            o.inputs.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name, value;
        bool hasValue = false;
        if (arg.startsWith(QLatin1String("--"))) {
            name = arg.mid(2);
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
                hasValue = true;
            }
        } else {
            const QChar letter = arg.at(1);
            const char *found = nullptr;
            for (const ValueOption &v : valueOptions)
                if (v.letter && letter == QLatin1Char(v.letter))
                    found = v.name;
            for (const auto &f : flags)
                if (letter == QLatin1Char(f.first))
                    found = f.second;
            if (!found)
                return fail(QStringLiteral("unknown option \"%1\"").arg(arg));
            name = QString::fromLatin1(found);
            if (arg.size() > 2) {
                value = arg.mid(2);
                hasValue = true;
            }
        }
        bool takesValue = false;
        for (const ValueOption &v : valueOptions)
            if (name == QLatin1String(v.name))
                takesValue = true;
        if (takesValue && !hasValue) {
            if (i + 1 >= args.size())
                return fail(QStringLiteral("option \"%1\" needs a value").arg(arg));
            value = args[++i];
        } else if (!takesValue && hasValue) {
            if (arg.startsWith(QLatin1String("--")))
                return fail(QStringLiteral("option \"--%1\" takes no value").arg(name));
            return fail(QStringLiteral("unknown option \"%1\"").arg(arg));
        }

        if (name == QLatin1String("output")) {
            o.outputFile = value;
        } else if (name == QLatin1String("out-dir")) {
            o.outDir = value;
        } else if (name == QLatin1String("preset")) {
            if (!parseInt(value, 1, kPresetCount, &o.preset))
                return fail(QStringLiteral("--preset expects a number from 1 to %1, not \"%2\" (--list-presets shows them)")
                                .arg(kPresetCount).arg(value));
        } else if (name == QLatin1String("effect")) {
            if (value != QLatin1String("cartoon") && value != QLatin1String("toon") && value != QLatin1String("sketch"))
                return fail(QStringLiteral("--effect expects cartoon, toon or sketch, not \"%1\"").arg(value));
            effect = value;
        } else if (name == QLatin1String("set")) {
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return fail(QStringLiteral("--set expects FIELD=VALUE, like f_Brightness=20, not \"%1\"").arg(value));
            sets.append({value.left(eq), value.mid(eq + 1)});
        } else if (name == QLatin1String("trim")) {
            if (!parseTrim(value, &o.trimStart, &o.trimEnd))
                return fail(QStringLiteral("--trim expects START:END in percent with 0 <= START < END <= 100, like 10:90, not \"%1\"")
                                .arg(value));
        } else if (name == QLatin1String("crf")) {
            if (!parseInt(value, 0, 51, &o.crf))
                return fail(QStringLiteral("--crf expects a number from 0 (best) to 51, not \"%1\"").arg(value));
        } else if (name == QLatin1String("jobs")) {
            // Each frame in flight holds tens of megabytes at HD sizes.
            if (!parseInt(value, 1, 64, &o.jobs))
                return fail(QStringLiteral("--jobs expects a number of workers from 1 to 64, not \"%1\"").arg(value));
        } else if (name == QLatin1String("quiet")) {
            o.quiet = true;
        } else if (name == QLatin1String("overwrite")) {
            o.overwrite = true;
        } else if (name == QLatin1String("list-presets")) {
            o.listPresets = true;
        } else if (name == QLatin1String("help")) {
            o.help = true;
        } else if (name == QLatin1String("version")) {
            o.version = true;
        } else {
            return fail(QStringLiteral("unknown option \"%1\"").arg(arg));
        }
    }

    if (o.help || o.version || o.listPresets)
        return {o, {}};

    if (o.preset > 0) {
        RecordList presets;
        Fill_Presets(presets);
        o.settings.copyEffectSettingsFrom(*presets.at(o.preset - 1));
    }
    if (!effect.isEmpty())
        setRecordField(o.settings, QStringLiteral("u_Type"),
                       QString::number(effect == QLatin1String("cartoon") ? 1 : effect == QLatin1String("toon") ? 2 : 3));
    for (const auto &[field, value] : sets) {
        const QString problem = setRecordField(o.settings, field, value);
        if (!problem.isEmpty())
            return fail(QStringLiteral("--set %1").arg(problem));
    }

    if (o.inputs.isEmpty())
        return fail(QStringLiteral("no input video given"));
    if (!o.outputFile.isEmpty() && o.inputs.size() > 1)
        return fail(QStringLiteral("-o names one output file, but %1 inputs were given; use --out-dir").arg(o.inputs.size()));
    if (!o.outputFile.isEmpty() && !o.outDir.isEmpty())
        return fail(QStringLiteral("give either -o or --out-dir, not both"));
    return {o, {}};
}

QString renderUsage()
{
    QString fields;
    for (const RecordFieldInfo &f : recordFields())
        fields += QStringLiteral("  %1  %2\n").arg(f.name, -26).arg(f.meaning);
    return QStringLiteral(
               "Usage: mirlonda-render [OPTION]... INPUT...\n"
               "Renders each INPUT video with a Mirlonda look into an MP4 file (H.264, the sound kept).\n"
               "\n"
               "  -o, --output=FILE    write the result to FILE (only with one input)\n"
               "      --out-dir=DIR    write NAME.mp4 for each input into DIR (created if missing);\n"
               "                       by default beside the input\n"
               "  -y, --overwrite      replace output files that already exist\n"
               "      --preset=N       start from preset N (1 to %1, see --list-presets)\n"
               "      --effect=NAME    cartoon, toon or sketch\n"
               "      --set FIELD=VALUE  change one setting (may be repeated), applied after\n"
               "                       --preset and --effect\n"
               "      --trim=START:END keep only START to END, in percent of the duration\n"
               "      --crf=N          H.264 quality, 0 (best) to 51, default 23\n"
               "  -j, --jobs=N         frames filtered at the same time, default one per core\n"
               "                       up to 8; the cores are shared out among them\n"
               "      --list-presets   list the presets and exit\n"
               "  -q, --quiet          print nothing but errors\n"
               "  -h, --help           show this help and exit\n"
               "  -V, --version        show the version and exit\n"
               "\n"
               "Settings for --set:\n%2"
               "\n"
               "An input is never written over. Exit status: 0 when every input was converted,\n"
               "1 when any failed, 2 for wrong usage.\n"
               "Example: mirlonda-render --preset 2 --set f_Brightness=20 --out-dir out clip.mov\n")
        .arg(kPresetCount)
        .arg(fields);
}

QString renderVersion() { return QStringLiteral("mirlonda-render %1\n").arg(QStringLiteral(MIRLONDA_VERSION)); }

QString presetListing()
{
    RecordList presets;
    Fill_Presets(presets);
    QString text;
    for (int i = 0; i < presets.size(); ++i) {
        const NodeImageInformation &p = *presets[i];
        QStringList colour;
        if (p.b_Vignetting())
            colour << QStringLiteral("vignette %1").arg(double(p.f_Vignetting()) / 10.0);
        if (p.f_Saturation() != 100.0f)
            colour << QStringLiteral("saturation %1").arg(double(p.f_Saturation()) / 100.0);
        if (p.b_Exposure())
            colour << QStringLiteral("exposure %1").arg(double(p.f_Exposure()) / 100.0);
        if (p.b_Light())
            colour << QStringLiteral("light %1").arg(double(p.f_Light()) / 100.0);
        text += QStringLiteral("%1  %2  %3\n").arg(i + 1, 2).arg(effectName(p.u_Type()), -7).arg(colour.join(QStringLiteral(", ")));
    }
    return text;
}
