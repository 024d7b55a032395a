/*
 * Gives run-time access to record fields that are otherwise reached through named members. The
 * field list expands into one switch for reading and one for writing; every value crosses as a
 * double, and storedAs converts it to the field's own type on the way in. labelText formats such a
 * stored value for display.
 */
#include "settings/SettingsSchema.h"

#include "settings/NodeImageInformation.h"

#include <cmath>
#include <cstdio>

namespace {

template <RecordFieldKind K>
SettingStorage<K> storedAs(double value)
{
    // For example, 2.7 is stored as 2 in a Whole field, and 0.5 as 1 in a Flag, where a plain cast
    // would give 0.
    if constexpr (K == RecordFieldKind::Whole)
        return SettingStorage<K>(std::trunc(value));
    else if constexpr (K == RecordFieldKind::Flag)
        return value != 0.0 ? 1 : 0;
    else
        return SettingStorage<K>(value);
}

// The C library's formatting, so halves round as printf rounds them.
QString printed(const char *format, auto value)
{
    char text[64];
    // `value` must have the type the format names, since snprintf cannot check it; text beyond 63
    // characters is cut off.
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

} // namespace

const SettingSchema *settingSchemaNamed(const QString &name)
{
    for (const SettingSchema &s : kSettingSchema)
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

double settingValue(const NodeImageInformation &record, RecordField field)
{
    switch (field) {
// Video rows produce no case and fall through to the default.
#define MIRLONDA_VALUE_CASE(kind, name, ...)                                                                           \
    case RecordField::name:                                                                                            \
        return double(record.name());
        MIRLONDA_RECORD_FIELDS(MIRLONDA_NO_ROW, MIRLONDA_VALUE_CASE, MIRLONDA_VALUE_CASE, MIRLONDA_VALUE_CASE)
#undef MIRLONDA_VALUE_CASE
    default:
        return 0.0;
    }
}

void setSettingValue(NodeImageInformation &record, RecordField field, double value)
{
    switch (field) {
// The row's kind picks the conversion at compile time, so the setter receives exactly its storage
// type.
#define MIRLONDA_STORE_CASE(kind, name, Setter, ...)                                                                   \
    case RecordField::name:                                                                                            \
        record.Setter(storedAs<RecordFieldKind::kind>(value));                                                         \
        return;
        MIRLONDA_RECORD_FIELDS(MIRLONDA_NO_ROW, MIRLONDA_STORE_CASE, MIRLONDA_STORE_CASE, MIRLONDA_STORE_CASE)
#undef MIRLONDA_STORE_CASE
    default:
        return;
    }
}

QString labelText(const LabelFormat &format, double value)
{
    if (format.whole)
        return printed("%ld", long(value));
    // The width matters near a half: 0.5 / 100 prints as 0.00 in 32 bits but 0.01 in 64.
    if (format.singlePrecision)
        return printed("%.2f", double(float(value) / float(format.divisor)));
    // A stored vignette of 20 reads "2.00" with divisor 10 and "20.00" with divisor 1.
    return printed("%.2f", value / format.divisor);
}
