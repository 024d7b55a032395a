/*
 * Lets text set and read effect settings by name, with the settings schema deciding which names
 * exist and what each accepts. Setting a field finds its row, parses the text by the row's kind,
 * checks the slider's range and only then stores. Reading goes back from the stored value to text
 * of the same form. Failures come back as messages, and the lists of fields and effect types are
 * built from the shared tables.
 */
#include "settings/RecordFields.h"

#include "settings/EffectTypes.h"
#include "settings/NodeImageInformation.h"

#include <cmath>

namespace {

// Each effect type's number and name, as `format` ("%1 (%2)") puts them.
QStringList numberedEffectNames(const QString &format)
{
    QStringList choices;
    for (const EffectTypeInfo &e : kEffectTypes)
        choices << format.arg(qulonglong(e.type)).arg(QLatin1String(e.name));
    return choices;
}

RecordFieldInfo infoOf(const SettingSchema &s)
{
    QString meaning = QString::fromUtf8(s.meaning);
    // The effect type's numbers come from the table of effect types.
    if (s.kind == RecordFieldKind::Type)
        meaning += QStringLiteral(": ") + numberedEffectNames(QStringLiteral("%1 %2")).join(QStringLiteral(", "));
    return {QString::fromLatin1(s.name), s.kind, meaning};
}

// The parsed value, or an error text.
std::optional<double> parseValue(RecordFieldKind kind, const QString &text, QString *error)
{
    const QString t = text.trimmed();
    bool ok = false;
    switch (kind) {
    case RecordFieldKind::Real: {
        // The second finite test is on the narrowed value: 1e39 is finite in 64 bits but not in
        // the record's 32, so it is refused.
        const double v = t.toDouble(&ok);
        // Finite and within the range of a 32-bit real.
        if (ok && std::isfinite(v) && std::isfinite(float(v)))
            return v;
        *error = QStringLiteral("expects a number, like 20 or 1.5");
        return std::nullopt;
    }
    case RecordFieldKind::Whole: {
        // Text with a fraction, such as 6.5, fails to parse here and is refused, not cut to 6.
        const qlonglong v = t.toLongLong(&ok);
        if (ok && v >= 0)
            return double(v);
        *error = QStringLiteral("expects a whole number of 0 or more, like 6");
        return std::nullopt;
    }
    case RecordFieldKind::Flag:
        if (t == QLatin1String("0") || t == QLatin1String("1"))
            return t.toDouble();
        *error = QStringLiteral("expects 0 (off) or 1 (on)");
        return std::nullopt;
    case RecordFieldKind::Type:
        // Comparing with the number printed back refuses other spellings: "01" parses to 1 but is
        // not the text "1".
        if (const qulonglong v = t.toULongLong(&ok); ok && effectTypeInfo(v) && t == QString::number(v))
            return double(v);
        *error = QStringLiteral("expects %1").arg(listedChoices(numberedEffectNames(QStringLiteral("%1 (%2)"))));
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

const QList<RecordFieldInfo> &recordFields()
{
    // Built on the first call and kept, so the returned reference stays valid between calls.
    static const QList<RecordFieldInfo> infos = [] {
        QList<RecordFieldInfo> list;
        for (const SettingSchema &s : kSettingSchema)
            list.append(infoOf(s));
        return list;
    }();
    return infos;
}

std::optional<RecordFieldInfo> findRecordField(const QString &name)
{
    if (const SettingSchema *s = settingSchemaNamed(name))
        return infoOf(*s);
    return std::nullopt;
}

QString setRecordField(NodeImageInformation &record, const QString &name, const QString &value)
{
    const SettingSchema *s = settingSchemaNamed(name);
    if (!s)
        return QStringLiteral("unknown setting \"%1\"; --help lists the settings (for example f_Brightness, b_Vignetting)")
            .arg(name);
    QString problem;
    // Both checks come before the store, which keeps the record unchanged on failure. For
    // f_Contrast, 500 parses as a real but lies outside 25 to 400, so it stops at the range check.
    const std::optional<double> v = parseValue(s->kind, value, &problem);
    if (!v)
        return QStringLiteral("%1=%2: %3 %4").arg(name, value, name, problem);
    // A slider's setting takes what its slider can show.
    if (s->control == SettingControl::Slider && (*v < s->minimum || *v > s->maximum))
        return QStringLiteral("%1=%2: %1 goes from %3 to %4").arg(name, value, QString::number(s->minimum, 'g', 9),
                                                                 QString::number(s->maximum, 'g', 9));
    setSettingValue(record, s->field, *v);
    return {};
}

QString recordFieldText(const NodeImageInformation &record, const QString &name)
{
    const SettingSchema *s = settingSchemaNamed(name);
    if (!s)
        return {};
    const double v = settingValue(record, s->field);
    switch (s->kind) {
    case RecordFieldKind::Real:
        // Nine significant digits are enough to give back the same 32-bit real when the text is
        // parsed again.
        return QString::number(v, 'g', 9);
    case RecordFieldKind::Flag:
        return v != 0.0 ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString::number(qlonglong(v));
    }
}

QString listedChoices(const QStringList &words)
{
    // Fewer than two words are handled apart, as last() needs a non-empty list and a single word
    // takes no "or".
    return words.size() < 2
               ? words.join(QString())
               : words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + words.last();
}
