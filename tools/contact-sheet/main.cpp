// mirlonda-contact-sheet INPUT OUTPUT.png [--width PIXELS]
// mirlonda-contact-sheet --gallery OUTPUT.png PICTURE... [--presets N,N,...]
//
// Renders INPUT (any picture Qt can read) through the cartoon, toon and
// sketch effects at their default settings and through every built-in
// preset, each look as the preset strip shows it at that width: the effect
// filtered on the whole picture and then scaled down, so that lines and
// patches are as fine as in the video, the colour adjustments at that width.
// The results go with captions into one PNG sheet: the first row holds the
// original and the three effects, then one row of presets per effect type.
//
// The gallery renders every PICTURE at its own size: one row per picture
// with the original, the three effects at their defaults and the chosen
// presets (scripts/fetch-photos.sh fetches a set of photographs for it).
#include "effects/FrameEffectChain.h"
#include "effects/LookRegistry.h"
#include "settings/EffectTypes.h"
#include "settings/Presets.h"
#include "settings/RecordDescription.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

// -q: nothing but errors; -v: each picture named as it is rendered.
bool quiet = false, verbose = false;

// The colour adjustments in use, in the units the steps use.
QString describeColours(const NodeImageInformation &r)
{
    const QStringList parts = colourAdjustmentTexts(r);
    return parts.isEmpty() ? QStringLiteral("no colour change") : parts.join(QStringLiteral(", "));
}

struct Cell {
    QImage picture;
    QString title;
    QString detail;
};

int fail(const QString &message)
{
    std::fprintf(stderr, "mirlonda-contact-sheet: %s\n", qPrintable(message));
    return 1;
}

QImage readPicture(const QString &path, QString *error)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        *error = QStringLiteral("cannot read the picture \"%1\": %2. Give a PNG, JPEG or BMP file.")
                     .arg(path, reader.errorString());
    return picture.convertToFormat(QImage::Format_RGB32);
}

// Cells laid out in rows, each row as high as its tallest cell, with a
// caption under every cell.
QImage drawRows(const QList<QList<Cell>> &rows)
{
    const int gap = 8;
    const int captionHeight = 40;
    int width = 0, height = gap;
    for (const QList<Cell> &row : rows) {
        int w = gap, h = 0;
        for (const Cell &cell : row) {
            w += cell.picture.width() + gap;
            h = std::max(h, cell.picture.height());
        }
        width = std::max(width, w);
        height += h + captionHeight + gap;
    }
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(QColor(48, 48, 48));
    QPainter painter(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::white);
    int y = gap;
    for (const QList<Cell> &row : rows) {
        int x = gap, h = 0;
        for (const Cell &cell : row)
            h = std::max(h, cell.picture.height());
        for (const Cell &cell : row) {
            painter.drawImage(QPoint(x, y), cell.picture);
            const QRect caption(x, y + h + 2, cell.picture.width(), captionHeight - 2);
            painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             cell.title + QLatin1Char('\n') + cell.detail);
            x += cell.picture.width() + gap;
        }
        y += h + captionHeight + gap;
    }
    return sheet;
}

int gallery(const QStringList &args, const QString &presetList)
{
    if (args.size() < 2)
        return fail(QStringLiteral("--gallery needs the output PNG file and at least one picture (see --help)."));
    RecordList presets;
    Fill_Presets(presets);
    QList<int> chosen;
    for (const QString &item : presetList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > presets.size())
            return fail(QStringLiteral("--presets takes preset numbers from 1 to %1 separated by commas, not \"%2\".")
                            .arg(presets.size())
                            .arg(item));
        chosen.append(n);
    }
    QList<QList<Cell>> rows;
    for (int i = 1; i < args.size(); ++i) {
        QString error;
        const QImage picture = readPicture(args[i], &error);
        if (picture.isNull())
            return fail(error);
        QList<Cell> row;
        row.append({picture, QFileInfo(args[i]).fileName(),
                    QStringLiteral("%1 x %2 pixels").arg(picture.width()).arg(picture.height())});
        for (const effects::Look &look : effects::looks()) {
            NodeImageInformation r;
            r.setU_Type(look.type);
            row.append({frameEffectChain(picture, r), QStringLiteral("%1, defaults").arg(look.name), describeColours(r)});
        }
        for (int n : chosen) {
            const NodeImageInformation &p = *presets[n - 1];
            row.append({frameEffectChain(picture, p),
                        QStringLiteral("Preset %1: %2").arg(n).arg(effectTypeName(p.u_Type())),
                        describeColours(p)});
        }
        rows.append(row);
    }
    if (!drawRows(rows).save(args[0], "PNG"))
        return fail(QStringLiteral("cannot write \"%1\": check that its folder exists and is writable.").arg(args[0]));
    if (!quiet)
        std::printf("%s\n", qPrintable(args[0]));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Text needs a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirlonda-contact-sheet"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRLONDA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Renders a picture through the three effects and every preset into one captioned PNG contact sheet."));
    parser.addHelpOption();
    // -V, -q and -v as every Mirlonda tool spells them.
    const QCommandLineOption versionOption({QStringLiteral("V"), QStringLiteral("version")},
                                           QStringLiteral("Shows the version and exits."));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("Prints nothing but errors."));
    const QCommandLineOption verboseOption({QStringLiteral("v"), QStringLiteral("verbose")},
                                           QStringLiteral("Also names each picture as it is rendered."));
    parser.addOption(versionOption);
    parser.addOption(quietOption);
    parser.addOption(verboseOption);
    parser.addPositionalArgument(QStringLiteral("input"), QStringLiteral("The picture to render."));
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("The PNG file to write."));
    QCommandLineOption widthOption(QStringLiteral("width"),
                                   QStringLiteral("Width of each rendered picture in pixels (default 300)."),
                                   QStringLiteral("pixels"), QStringLiteral("300"));
    parser.addOption(widthOption);
    QCommandLineOption galleryOption(
        QStringLiteral("gallery"),
        QStringLiteral("Render each picture after the output file at its own size, one row per picture."));
    parser.addOption(galleryOption);
    QCommandLineOption presetsOption(QStringLiteral("presets"),
                                     QStringLiteral("Presets shown in the gallery besides the defaults (default 2,4,13,18)."),
                                     QStringLiteral("list"), QStringLiteral("2,4,13,18"));
    parser.addOption(presetsOption);
    parser.process(app);
    if (parser.isSet(versionOption)) {
        std::printf("mirlonda-contact-sheet %s\n", MIRLONDA_VERSION);
        return 0;
    }
    quiet = parser.isSet(quietOption);
    verbose = parser.isSet(verboseOption);
    const QStringList args = parser.positionalArguments();
    if (parser.isSet(galleryOption))
        return gallery(args, parser.value(presetsOption));
    if (args.size() != 2)
        return fail(QStringLiteral("give the input picture and the output PNG file (see --help)."));

    bool widthOk = false;
    const int width = parser.value(widthOption).toInt(&widthOk);
    if (!widthOk || width < 16 || width > 4000)
        return fail(QStringLiteral("--width must be a whole number from 16 to 4000."));

    QString error;
    const QImage source = readPicture(args[0], &error);
    if (source.isNull())
        return fail(error);

    // Every look is filtered at the picture's own size and scaled down, as
    // the preset strip does.
    const int height = qMax(1, qRound(double(source.height()) * width / source.width()));
    const QImage thumbnail = Scale_Image(source, width, height);
    auto lookOf = [&](std::uint64_t type, const NodeImageInformation &r) {
        return presetThumbnailLook(source, thumbnail.size(), type, r, r);
    };

    // The first row holds the original and the effects, then eight presets a row.
    QList<QList<Cell>> rows(1);
    rows[0].append({thumbnail, QStringLiteral("Original"),
                    QStringLiteral("%1 x %2 pixels").arg(source.width()).arg(source.height())});
    for (const effects::Look &look : effects::looks()) {
        NodeImageInformation r;
        r.setU_Type(look.type);
        rows[0].append({lookOf(look.type, r), QStringLiteral("%1, defaults").arg(look.name), describeColours(r)});
    }
    RecordList presets;
    Fill_Presets(presets);
    for (int i = 0; i < presets.size(); ++i) {
        const NodeImageInformation &p = *presets[i];
        if (i % 8 == 0)
            rows.append(QList<Cell>());
        if (verbose)
            std::fprintf(stderr, "mirlonda-contact-sheet: preset %d\n", i + 1);
        rows.last().append({lookOf(p.u_Type(), p),
                            QStringLiteral("Preset %1: %2").arg(i + 1).arg(effectTypeName(p.u_Type())),
                            describeColours(p)});
    }
    const QImage sheet = drawRows(rows);
    if (!sheet.save(args[1], "PNG"))
        return fail(QStringLiteral("cannot write \"%1\": check that its folder exists and is writable.").arg(args[1]));
    if (!quiet)
        std::printf("%s\n", qPrintable(args[1]));
    return 0;
}
