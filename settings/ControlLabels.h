#pragma once

#include "settings/SettingsSchema.h"

#include <QString>

class NodeImageInformation;

// The sliders of the control panel, each writing one record field, named as
// their controls are (sliderBrightness is SliderControl::Brightness). Made
// from the settings schema; the value of each is its field's.
enum class SliderControl : int {
#define MIRLONDA_SLIDER_ENUMERATOR(kind, name, Setter, init, group, control, ...) control = int(RecordField::name),
    MIRLONDA_RECORD_FIELDS(MIRLONDA_NO_ROW, MIRLONDA_NO_ROW, MIRLONDA_SLIDER_ENUMERATOR, MIRLONDA_NO_ROW)
#undef MIRLONDA_SLIDER_ENUMERATOR
};

// The check boxes, each switching one colour adjustment (checkGamma is
// CheckControl::Gamma).
enum class CheckControl : int {
#define MIRLONDA_CHECK_ENUMERATOR(kind, name, Setter, init, group, control, ...) control = int(RecordField::name),
    MIRLONDA_RECORD_FIELDS(MIRLONDA_NO_ROW, MIRLONDA_NO_ROW, MIRLONDA_NO_ROW, MIRLONDA_CHECK_ENUMERATOR)
#undef MIRLONDA_CHECK_ENUMERATOR
};

constexpr RecordField fieldOf(SliderControl control) { return RecordField(int(control)); }
constexpr RecordField fieldOf(CheckControl control) { return RecordField(int(control)); }
// The control of a field that has one (see settingSchema(field)->control).
constexpr SliderControl sliderControlOf(RecordField field) { return SliderControl(int(field)); }
constexpr CheckControl checkControlOf(RecordField field) { return CheckControl(int(field)); }

// Stores a slider's value in its field: narrowed to a 32-bit real, the brush
// radius cut to a whole number toward zero.
void storeSliderValue(SliderControl control, NodeImageInformation &record, double sliderValue);

// The record's value in the units its slider shows (widened to 64 bits).
double sliderValueOf(SliderControl control, const NodeImageInformation &record);

// The value label's text ("%.2f" in the unit the effect uses, the brush
// radius "%ld"), computed from the stored field: the same whether the slider,
// a preset or a reset set it.
QString sliderLabel(SliderControl control, const NodeImageInformation &record);

// Check-box states: on stores 1, anything else (off or mixed) 0.
void storeCheckValue(CheckControl control, NodeImageInformation &record, bool checked);
bool checkValueOf(CheckControl control, const NodeImageInformation &record);
