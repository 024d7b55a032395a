#pragma once

#include <QString>

class NodeImageInformation;

// The sixteen sliders of the control panel, each writing one record field.
enum class SliderControl {
    Brightness,
    Contrast,
    Saturation,
    Gamma,
    Exposure,
    RedBalance,
    GreenBalance,
    BlueBalance,
    Vignette,
    Light,
    SharpBlur,
    SharpIntensity,
    BrushRadius,
    Quantization,
    Threshold,
    EdgeStrength,
};

// The four check boxes, each switching one colour adjustment.
enum class CheckControl { Gamma, Exposure, Vignette, Light };

// Stores a slider's value in its field: narrowed to a 32-bit real, the brush
// radius cut to a whole number toward zero.
void storeSliderValue(SliderControl control, NodeImageInformation &record, double sliderValue);

// The record's value in the units its slider shows (widened to 64 bits).
double sliderValueOf(SliderControl control, const NodeImageInformation &record);

// The value label's text after its slider was moved ("%.2f", the brush
// radius "%ld"), computed from the stored field.
QString movedSliderLabel(SliderControl control, const NodeImageInformation &record);

// The value label's text when a whole record is shown after a preset or a
// reset: the ten colour controls only. Exposure then reads divided by 100 and
// the vignette undivided, unlike after their sliders were moved.
QString shownRecordLabel(SliderControl control, const NodeImageInformation &record);

// Check-box states: on stores 1, anything else (off or mixed) 0.
void storeCheckValue(CheckControl control, NodeImageInformation &record, bool checked);
bool checkValueOf(CheckControl control, const NodeImageInformation &record);
