#pragma once

#include "settings/SettingsSchema.h"

#include <QList>
#include <QString>
#include <QStringList>

class NodeImageInformation;

// What the texts that describe a record (the preset strip's tooltips,
// --list-presets, the contact sheet's captions) name: settings of the record
// picked by one of two rules, each with its value and a fresh record's.
struct SettingMention {
    const SettingSchema *setting;
    double value;    // as stored in the record
    double standard; // as stored in a fresh record
};

// Every effect setting, flags and sliders alike but not the effect type,
// whose value differs from a fresh record's; in the record's order.
QList<SettingMention> settingsChangedFromFresh(const NodeImageInformation &record);

// The colour adjustments that act on a picture: one with a check box when it
// is on (the mention holds its slider's value), one without when it differs
// from a fresh record; from the top of the colour controls down.
QList<SettingMention> colourAdjustmentsInUse(const NodeImageInformation &record);

// A setting's name inside a sentence: its control's title in lower case
// ("sharpen blur").
QString settingWords(const SettingSchema &setting);

// The colour adjustments in use with their amounts in the units the effect
// steps use: {"saturation 2", "exposure 1.4", "vignette 2"}.
QStringList colourAdjustmentTexts(const NodeImageInformation &record);
