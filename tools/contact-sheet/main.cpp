// mirlonda-contact-sheet INPUT OUTPUT.png [--width PIXELS]
//
// Renders INPUT (any picture Qt can read) through the cartoon, toon and
// sketch effects at their default settings and through every built-in
// preset, each filtered at thumbnail size like the preset strip, and writes
// the results with captions into one PNG sheet: the first row holds the
// original and the three effects, then one row of presets per effect type.
#include "effects/FrameEffectChain.h"
#include "settings/Presets.h"

#include <QCommandLineParser>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QStringList>

#include <cstdio>

namespace {

const char *effectName(std::uint64_t type)
{
    switch (type) {
    case EffectCartoon:
        return "cartoon";
    case EffectToon:
        return "toon";
    case EffectSketch:
        return "sketch";
    default:
        return "none";
    }
}

// The colour settings in which `r` differs from a new record, plus the
// adjustments that are switched on, in the units the steps use.
QString describeColours(const NodeImageInformation &r)
{
    const NodeImageInformation d;
    QStringList parts;
    auto number = [](double v) { return QString::number(v, 'f', 2); };
    if (r.b_Vignetting())
        parts << QStringLiteral("vignette ") + number(r.f_Vignetting() / 10.0f);
    if (r.f_Brightness() != d.f_Brightness())
        parts << QStringLiteral("brightness ") + number(r.f_Brightness() / 100.0f);
    if (r.f_Contrast() != d.f_Contrast())
        parts << QStringLiteral("contrast ") + number(r.f_Contrast() / 100.0f);
    if (r.f_Saturation() != d.f_Saturation())
        parts << QStringLiteral("saturation ") + number(r.f_Saturation() / 100.0f);
    if (r.b_Gamma())
        parts << QStringLiteral("gamma ") + number(r.f_Gamma() / 100.0f);
    if (r.b_Exposure())
        parts << QStringLiteral("exposure ") + number(r.f_Exposure() / 100.0f);
    const float balances[3] = {r.f_Red_Balance(), r.f_Green_Balance(), r.f_Blue_Balance()};
    const char *names[3] = {"red ", "green ", "blue "};
    for (int c = 0; c < 3; ++c)
        if (balances[c] != 100.0f)
            parts << QString::fromLatin1(names[c]) + number(balances[c] / 100.0f);
    if (r.b_Light())
        parts << QStringLiteral("light ") + number(r.f_Light() / 100.0f);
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

} // namespace

int main(int argc, char **argv)
{
    // Text needs a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirlonda-contact-sheet"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Renders a picture through the three effects and every preset into one captioned PNG contact sheet."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("input"), QStringLiteral("The picture to render."));
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("The PNG file to write."));
    QCommandLineOption widthOption(QStringLiteral("width"),
                                   QStringLiteral("Width of each rendered picture in pixels (default 300)."),
                                   QStringLiteral("pixels"), QStringLiteral("300"));
    parser.addOption(widthOption);
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2)
        return fail(QStringLiteral("give the input picture and the output PNG file (see --help)."));

    bool widthOk = false;
    const int width = parser.value(widthOption).toInt(&widthOk);
    if (!widthOk || width < 16 || width > 4000)
        return fail(QStringLiteral("--width must be a whole number from 16 to 4000."));

    QImageReader reader(args[0]);
    reader.setAutoTransform(true);
    const QImage source = reader.read();
    if (source.isNull())
        return fail(QStringLiteral("cannot read the picture \"%1\": %2. Give a PNG, JPEG or BMP file.")
                        .arg(args[0], reader.errorString()));

    // Every look is filtered at thumbnail size, as the preset strip does.
    const int height = qMax(1, qRound(double(source.height()) * width / source.width()));
    const QImage thumbnail = Scale_Image(source, width, height);

    QList<Cell> cells;
    cells.append({thumbnail, QStringLiteral("Original"), QStringLiteral("%1 x %2 pixels").arg(source.width()).arg(source.height())});
    for (std::uint64_t type : {EffectCartoon, EffectToon, EffectSketch}) {
        NodeImageInformation r;
        r.setU_Type(type);
        cells.append({frameEffectChain(thumbnail, r), QStringLiteral("%1, defaults").arg(QLatin1String(effectName(type))),
                      describeColours(r)});
    }
    for (int i = 0; i < 4; ++i)
        cells.append(Cell{}); // the first row ends after the effects
    RecordList presets;
    Fill_Presets(presets);
    for (int i = 0; i < presets.size(); ++i) {
        const NodeImageInformation &p = *presets[i];
        cells.append({frameEffectChain(thumbnail, p),
                      QStringLiteral("Preset %1: %2").arg(i + 1).arg(QLatin1String(effectName(p.u_Type()))),
                      describeColours(p)});
    }

    const int columns = 8;
    const int gap = 8;
    const int captionHeight = 40;
    const int rows = int((cells.size() + columns - 1) / columns);
    QImage sheet(gap + columns * (width + gap), gap + rows * (height + captionHeight + gap), QImage::Format_RGB32);
    sheet.fill(QColor(48, 48, 48));
    QPainter painter(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (int i = 0; i < cells.size(); ++i) {
        const Cell &cell = cells[i];
        if (cell.title.isEmpty())
            continue;
        const int x = gap + (i % columns) * (width + gap);
        const int y = gap + (i / columns) * (height + captionHeight + gap);
        if (!cell.picture.isNull())
            painter.drawImage(QPoint(x, y), cell.picture);
        const QRect caption(x, y + height + 2, width, captionHeight - 2);
        painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, cell.title + QLatin1Char('\n') + cell.detail);
    }
    painter.end();
    if (!sheet.save(args[1], "PNG"))
        return fail(QStringLiteral("cannot write \"%1\": check that its folder exists and is writable.").arg(args[1]));
    std::printf("%s\n", qPrintable(args[1]));
    return 0;
}
