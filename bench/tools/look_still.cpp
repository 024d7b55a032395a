// Not a timing of its own: a helper of bench/look_measures.sh.
//
//   look_still INPUT OUTPUT.png [--lines N] [--preset N] [--set FIELD=VALUE]... [--colours-only 1]
//
// Reads the picture INPUT, scales it to N lines (default: its own size; the
// width follows the aspect ratio, rounded to an even number), writes that
// source beside OUTPUT as OUTPUT's name with ".source.png", and the frame
// effect chain's result of the record (the defaults, or preset N, then the
// settings) as OUTPUT; with --colours-only 1, only its colour adjustments.
#include "effects/FrameEffectChain.h"
#include "settings/NodeImageInformation.h"
#include "settings/Presets.h"
#include "settings/RecordFields.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "look_still: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return fail(QStringLiteral("give INPUT OUTPUT.png [--lines N] [--preset N] [--set FIELD=VALUE]..."));
    NodeImageInformation record;
    int lines = 0;
    bool coloursOnly = false;
    for (int i = 2; i < args.size(); ++i) {
        if (i + 1 >= args.size())
            return fail(QStringLiteral("%1 needs a value").arg(args[i]));
        const QString value = args[++i];
        if (args[i - 1] == QLatin1String("--lines")) {
            lines = value.toInt();
        } else if (args[i - 1] == QLatin1String("--colours-only")) {
            coloursOnly = value == QLatin1String("1");
        } else if (args[i - 1] == QLatin1String("--preset")) {
            RecordList presets;
            Fill_Presets(presets);
            const int n = value.toInt();
            if (n < 1 || n > presets.size())
                return fail(QStringLiteral("no preset %1").arg(value));
            record = *presets[n - 1];
        } else if (args[i - 1] == QLatin1String("--set")) {
            const QString error = setRecordField(record, value.section(QLatin1Char('='), 0, 0), value.section(QLatin1Char('='), 1));
            if (!error.isEmpty())
                return fail(error);
        } else {
            return fail(QStringLiteral("unknown argument \"%1\"").arg(args[i - 1]));
        }
    }
    QImageReader reader(args[0]);
    reader.setAutoTransform(true);
    QImage picture = reader.read().convertToFormat(QImage::Format_RGB32);
    if (picture.isNull())
        return fail(QStringLiteral("cannot read \"%1\"").arg(args[0]));
    if (lines > 0) {
        const int width = 2 * qMax(1, qRound(double(picture.width()) * lines / picture.height() / 2.0));
        picture = picture.scaled(width, lines, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
    }
    QString sourcePath = args[1];
    sourcePath.replace(QRegularExpression(QStringLiteral("\\.png$")), QString());
    if (!picture.save(sourcePath + QStringLiteral(".source.png"), "PNG") ||
        !(coloursOnly ? imageVintage(picture, record) : frameEffectChain(picture, record)).save(args[1], "PNG"))
        return fail(QStringLiteral("cannot write \"%1\"").arg(args[1]));
    return 0;
}
