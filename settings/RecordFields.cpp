#include "settings/RecordFields.h"

#include "settings/NodeImageInformation.h"

#include <cmath>
#include <functional>

namespace {

// One row: how a field is described, read and written. Values travel as
// double; the setter narrows them to the field's own type.
struct FieldAccess {
    RecordFieldInfo info;
    std::function<double(const NodeImageInformation &)> get;
    std::function<void(NodeImageInformation &, double)> set;
};

#define REAL(name, Setter, meaning)                                                                      \
    FieldAccess{{QStringLiteral(#name), RecordFieldKind::Real, QStringLiteral(meaning)},                 \
                [](const NodeImageInformation &r) { return double(r.name()); },                          \
                [](NodeImageInformation &r, double v) { r.Setter(float(v)); }}
#define FLAG(name, Setter, meaning)                                                                      \
    FieldAccess{{QStringLiteral(#name), RecordFieldKind::Flag, QStringLiteral(meaning)},                 \
                [](const NodeImageInformation &r) { return r.name() ? 1.0 : 0.0; },                      \
                [](NodeImageInformation &r, double v) { r.Setter(std::uint8_t(v)); }}

const QList<FieldAccess> &table()
{
    static const QList<FieldAccess> rows = {
        {{QStringLiteral("u_Type"), RecordFieldKind::Type, QStringLiteral("effect: 1 cartoon, 2 toon, 3 sketch")},
         [](const NodeImageInformation &r) { return double(r.u_Type()); },
         [](NodeImageInformation &r, double v) { r.setU_Type(std::uint64_t(v)); }},
        REAL(f_sharp_Blur_Radius, setF_sharp_Blur_Radius, "cartoon: unsharp mask blur radius, pixels"),
        REAL(f_sharp_Intensity, setF_sharp_Intensity, "cartoon: unsharp mask intensity"),
        {{QStringLiteral("f_kuwahara_Radius"), RecordFieldKind::Whole, QStringLiteral("cartoon: Kuwahara radius, whole pixels")},
         [](const NodeImageInformation &r) { return double(r.f_kuwahara_Radius()); },
         [](NodeImageInformation &r, double v) { r.setF_kuwahara_Radius(std::int64_t(v)); }},
        REAL(f_toon_quantizationLevels, setF_toon_quantizationLevels, "toon: colour quantization levels"),
        REAL(f_toon_threshold, setF_toon_threshold, "toon: edge threshold, hundredths"),
        REAL(f_sketch_edgestrength, setF_sketch_edgestrength, "sketch: edge strength, hundredths"),
        REAL(f_Brightness, setF_Brightness, "brightness, hundredths"),
        REAL(f_Contrast, setF_Contrast, "contrast, hundredths"),
        FLAG(b_Gamma, setB_Gamma, "gamma adjustment on"),
        REAL(f_Gamma, setF_Gamma, "gamma power, hundredths"),
        FLAG(b_Exposure, setB_Exposure, "exposure adjustment on"),
        REAL(f_Exposure, setF_Exposure, "exposure, hundredths of a stop"),
        REAL(f_Saturation, setF_Saturation, "saturation, hundredths"),
        REAL(f_Red_Balance, setF_Red_Balance, "red channel factor, hundredths"),
        REAL(f_Green_Balance, setF_Green_Balance, "green channel factor, hundredths"),
        REAL(f_Blue_Balance, setF_Blue_Balance, "blue channel factor, hundredths"),
        FLAG(b_Vignetting, setB_Vignetting, "vignette on"),
        REAL(f_Vignetting, setF_Vignetting, "vignette intensity, tenths"),
        FLAG(b_Light, setB_Light, "highlight and shadow adjustment on"),
        REAL(f_Light, setF_Light, "highlight and shadow amount, hundredths"),
    };
    return rows;
}

#undef REAL
#undef FLAG

const FieldAccess *findAccess(const QString &name)
{
    for (const FieldAccess &row : table())
        if (row.info.name == name)
            return &row;
    return nullptr;
}

// The parsed value, or an error text.
std::optional<double> parseValue(RecordFieldKind kind, const QString &text, QString *error)
{
    const QString t = text.trimmed();
    bool ok = false;
    switch (kind) {
    case RecordFieldKind::Real: {
        const double v = t.toDouble(&ok);
        // Finite and within the range of a 32-bit real.
        if (ok && std::isfinite(v) && std::isfinite(float(v)))
            return v;
        *error = QStringLiteral("expects a number, like 20 or 1.5");
        return std::nullopt;
    }
    case RecordFieldKind::Whole: {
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
        if (t == QLatin1String("1") || t == QLatin1String("2") || t == QLatin1String("3"))
            return t.toDouble();
        *error = QStringLiteral("expects 1 (cartoon), 2 (toon) or 3 (sketch)");
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

const QList<RecordFieldInfo> &recordFields()
{
    static const QList<RecordFieldInfo> infos = [] {
        QList<RecordFieldInfo> list;
        for (const FieldAccess &row : table())
            list.append(row.info);
        return list;
    }();
    return infos;
}

std::optional<RecordFieldInfo> findRecordField(const QString &name)
{
    if (const FieldAccess *row = findAccess(name))
        return row->info;
    return std::nullopt;
}

QString setRecordField(NodeImageInformation &record, const QString &name, const QString &value)
{
    const FieldAccess *row = findAccess(name);
    if (!row)
        return QStringLiteral("unknown setting \"%1\"; --help lists the settings (for example f_Brightness, b_Vignetting)")
            .arg(name);
    QString problem;
    const std::optional<double> v = parseValue(row->info.kind, value, &problem);
    if (!v)
        return QStringLiteral("%1=%2: %3 %4").arg(name, value, name, problem);
    row->set(record, *v);
    return {};
}

QString recordFieldText(const NodeImageInformation &record, const QString &name)
{
    const FieldAccess *row = findAccess(name);
    if (!row)
        return {};
    const double v = row->get(record);
    return row->info.kind == RecordFieldKind::Real ? QString::number(v, 'g', 9) : QString::number(qlonglong(v));
}
