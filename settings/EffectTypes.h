#pragma once

#include "settings/SettingsSchema.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

// The effect types that u_Type encodes.
enum EffectType : std::uint64_t { EffectCartoon = 1, EffectToon = 2, EffectSketch = 3 };

// One effect type as the program names it everywhere: the word the command
// line takes and captions print, the title of its effect tab (and of the
// preset tooltips), and the group of settings on that tab. The tab of type
// t is at index t - 1.
struct EffectTypeInfo {
    EffectType type;
    const char *name;  // "cartoon"
    const char *title; // "Cartoon", to translate in the context "Settings"
    SettingGroup group;
};

// Every effect type, in the order of u_Type and of the tabs.
inline constexpr EffectTypeInfo kEffectTypes[] = {
    {EffectCartoon, "cartoon", QT_TRANSLATE_NOOP("Settings", "Cartoon"), SettingGroup::Cartoon},
    {EffectToon, "toon", QT_TRANSLATE_NOOP("Settings", "Toon"), SettingGroup::Toon},
    {EffectSketch, "sketch", QT_TRANSLATE_NOOP("Settings", "Sketch"), SettingGroup::Sketch},
};

// The type `type` names; null for a number that is no effect type.
const EffectTypeInfo *effectTypeInfo(std::uint64_t type);
// The type called `name` ("toon"); null for any other word.
const EffectTypeInfo *effectTypeNamed(QStringView name);
// The word of `type` ("cartoon"), or "none".
QString effectTypeName(std::uint64_t type);
// Every type's name, in the order of u_Type.
QStringList effectTypeNames();
