/*
 * Linear searches over the constant table kEffectTypes, by number or by name; the pointers they
 * return point into that table, so they stay valid for the whole run and are never freed.
 */
#include "settings/EffectTypes.h"

const EffectTypeInfo *effectTypeInfo(std::uint64_t type)
{
    for (const EffectTypeInfo &e : kEffectTypes)
        if (e.type == type)
            return &e;
    return nullptr;
}

const EffectTypeInfo *effectTypeNamed(QStringView name)
{
    // The match is exact and case-sensitive: "toon" is found, "Toon" is not.
    for (const EffectTypeInfo &e : kEffectTypes)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

QString effectTypeName(std::uint64_t type)
{
    const EffectTypeInfo *e = effectTypeInfo(type);
    return e ? QString::fromLatin1(e->name) : QStringLiteral("none");
}

QStringList effectTypeNames()
{
    QStringList names;
    for (const EffectTypeInfo &e : kEffectTypes)
        names << QString::fromLatin1(e.name);
    return names;
}
