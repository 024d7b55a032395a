#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include "settings/EffectTypes.h"
#include "settings/SettingsSchema.h"

#include <cstdint>
#include <memory>

// One opened video (path, duration, frame rate, the current frame) together
// with one complete set of effect settings. The same type serves as the
// current record and as every preset; records are shared, never copied, so
// choosing a preset makes that very record current.
//
// Values are stored in the units of the sliders that write them: most colour
// values in hundredths, the vignette in tenths; the effects divide on use.
class NodeImageInformation {
public:
    // Declares a field with its reader (the field's name) and its writer
    // ("set" + the name with a capital first letter). Neither has side effects.
#define MIRLONDA_RECORD_FIELD(Type, name, Setter, init)                      \
public:                                                                      \
    const Type &name() const { return m_##name; }                           \
    void Setter(const Type &value) { m_##name = value; }                    \
private:                                                                     \
    Type m_##name = init;

    // Every field, from the one declaration in SettingsSchema.h. The frames
    // are QImage, an implicitly shared handle, so one frame can sit in the
    // current record and in every preset without being copied.
#define MIRLONDA_VIDEO_FIELD(Type, name, Setter, init) MIRLONDA_RECORD_FIELD(Type, name, Setter, init)
#define MIRLONDA_SETTING_FIELD(kind, name, Setter, init, ...)                                                          \
    MIRLONDA_RECORD_FIELD(SettingStorage<RecordFieldKind::kind>, name, Setter, init)
    MIRLONDA_RECORD_FIELDS(MIRLONDA_VIDEO_FIELD, MIRLONDA_SETTING_FIELD, MIRLONDA_SETTING_FIELD, MIRLONDA_SETTING_FIELD)
#undef MIRLONDA_VIDEO_FIELD
#undef MIRLONDA_SETTING_FIELD
#undef MIRLONDA_RECORD_FIELD

public:
    // A field chosen at compile time: value<RecordField::f_Gamma>() is f_Gamma().
    template <RecordField F>
    decltype(auto) value() const
    {
#define MIRLONDA_FIELD_VALUE(first, name, ...)                                                                         \
    if constexpr (F == RecordField::name)                                                                              \
        return name();                                                                                                 \
    else
        MIRLONDA_RECORD_FIELDS(MIRLONDA_FIELD_VALUE, MIRLONDA_FIELD_VALUE, MIRLONDA_FIELD_VALUE, MIRLONDA_FIELD_VALUE)
#undef MIRLONDA_FIELD_VALUE
        return;
    }

    // True when both records hold the same effect type and effect settings
    // (the video fields are not compared).
    bool sameEffectSettings(const NodeImageInformation &other) const;

    // Copies the effect type and every effect setting of `other` into this
    // record, leaving the video fields alone.
    void copyEffectSettingsFrom(const NodeImageInformation &other);
};

// An effect setting in the units the effect stages work in: the stored value
// divided by the unit the settings schema gives it, in 32-bit floating point.
template <RecordField F>
float inStageUnits(const NodeImageInformation &record)
{
    // Compared by index, not by pointer: sanitizer builds do not fold
    // pointer comparisons into constant expressions.
    constexpr int row = settingSchemaIndex(F);
    static_assert(row >= 0, "only effect settings have a unit");
    constexpr float unit = kSettingSchema[row].unit;
    return float(record.value<F>()) / unit;
}

using RecordPtr = std::shared_ptr<NodeImageInformation>;
using RecordList = QList<RecordPtr>;
