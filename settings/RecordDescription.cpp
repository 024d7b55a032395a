/*
 * Picks the settings worth naming in a description by walking the settings schema and pairing each
 * stored value with a fresh record's. One rule asks what differs from fresh, the other which
 * colour adjustments act on the picture. They disagree on purpose-built defaults: a fresh record
 * has no changes, yet its exposure is in use because its flag starts at 1.
 */
#include "settings/RecordDescription.h"

#include "settings/NodeImageInformation.h"

#include <algorithm>

namespace {

const NodeImageInformation &freshRecord()
{
    static const NodeImageInformation fresh;
    return fresh;
}

SettingMention mention(const SettingSchema &s, const NodeImageInformation &record)
{
    // The mention points into the constant schema and copies both values, so it may outlive the
    // record.
    return {&s, settingValue(record, s.field), settingValue(freshRecord(), s.field)};
}

// The check box that switches the slider `slider` on and off; null for none.
const SettingSchema *switchOf(const SettingSchema &slider)
{
    // A check box and its slider are linked only by their equal control names, such as "Gamma".
    for (const SettingSchema &s : kSettingSchema)
        if (s.control == SettingControl::CheckBox && QLatin1String(s.controlName) == QLatin1String(slider.controlName))
            return &s;
    return nullptr;
}

} // namespace

QList<SettingMention> settingsChangedFromFresh(const NodeImageInformation &record)
{
    QList<SettingMention> changed;
    for (const SettingSchema &s : kSettingSchema) {
        const SettingMention m = mention(s, record);
        if (s.kind != RecordFieldKind::Type && m.value != m.standard)
            changed << m;
    }
    return changed;
}

QList<SettingMention> colourAdjustmentsInUse(const NodeImageInformation &record)
{
    QList<SettingMention> inUse;
    for (const SettingSchema &s : kSettingSchema) {
        if (s.group != SettingGroup::Colour || s.control != SettingControl::Slider)
            continue;
        const SettingMention m = mention(s, record);
        const SettingSchema *check = switchOf(s);
        // With a check box the flag alone decides: a vignette of 20 is left out while b_Vignetting
        // is 0, and exposure at its standard 140 is listed while b_Exposure is 1.
        if (check ? settingValue(record, check->field) != 0.0 : m.value != m.standard)
            inUse << m;
    }
    // Schema order is not screen order: saturation is declared after exposure but stands in row 3,
    // above gamma (4) and exposure (5).
    std::stable_sort(inUse.begin(), inUse.end(),
                     [](const SettingMention &a, const SettingMention &b) { return a.setting->row < b.setting->row; });
    return inUse;
}

QString settingWords(const SettingSchema &setting) { return QString::fromUtf8(setting.title).toLower(); }

QStringList colourAdjustmentTexts(const NodeImageInformation &record)
{
    QStringList texts;
    for (const SettingMention &m : colourAdjustmentsInUse(record))
        texts << QStringLiteral("%1 %2").arg(settingWords(*m.setting)).arg(m.value / double(m.setting->unit));
    return texts;
}
