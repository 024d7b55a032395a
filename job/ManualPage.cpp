/*
 * Builds the options part of a manual page as troff text and puts it into a template.
 * filledManual() looks for the marker line and has manualOptionEntries() write one paragraph per
 * option, whose texts pass through escaped().
 */
#include "job/ManualPage.h"

#include <QStringList>

namespace {

// Text as troff shows it: backslashes and hyphens escaped, and a line that
// would start with a control character made plain.
QString escaped(QString text)
{
    // Backslashes go first: after the hyphens, this would also escape the backslash of each "\-"
    // just added.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

} // namespace

QString manualOptionEntries(const QList<ManualOption> &options)
{
    QString page;
    for (const ManualOption &o : options) {
        QString spelling;
        if (o.letter)
            spelling = QStringLiteral("\\fB\\-%1\\fR, ").arg(QLatin1Char(o.letter));
        spelling += QStringLiteral("\\fB\\-\\-%1\\fR").arg(escaped(o.name));
        // A value name such as KEY=VALUE follows a space, as "--name KEY=VALUE"; a plain FILE
        // gives "--name=FILE".
        if (!o.valueName.isEmpty())
            spelling += (o.valueName.contains(QLatin1Char('=')) ? QStringLiteral(" ") : QStringLiteral("="))
                        + QStringLiteral("\\fI%1\\fR").arg(escaped(o.valueName));
        // The help becomes one line, since escaped() guards only the very start of its text.
        QString help = o.help;
        help.replace(QLatin1Char('\n'), QLatin1Char(' '));
        help = help.simplified();
        if (!help.isEmpty()) {
            help[0] = help[0].toUpper();
            if (!help.endsWith(QLatin1Char('.')))
                help += QLatin1Char('.');
        }
        page += QStringLiteral(".TP\n") + spelling + QLatin1Char('\n') + escaped(help) + QLatin1Char('\n');
    }
    return page;
}

QString filledManual(const QString &templateText, const QList<ManualOption> &options)
{
    QStringList lines = templateText.split(QLatin1Char('\n'));
    // The entries lose their last newline because join() puts one back.
    for (QString &line : lines)
        if (line.trimmed() == QLatin1String("@OPTIONS@"))
            line = manualOptionEntries(options).chopped(1);
    return lines.join(QLatin1Char('\n'));
}
