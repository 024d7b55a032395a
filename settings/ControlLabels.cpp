#include "settings/ControlLabels.h"

#include "settings/NodeImageInformation.h"

void storeSliderValue(SliderControl control, NodeImageInformation &r, double v)
{
    setSettingValue(r, fieldOf(control), v);
}

double sliderValueOf(SliderControl control, const NodeImageInformation &r) { return settingValue(r, fieldOf(control)); }

QString sliderLabel(SliderControl control, const NodeImageInformation &r)
{
    return labelText(settingSchema(fieldOf(control))->label, sliderValueOf(control, r));
}

void storeCheckValue(CheckControl control, NodeImageInformation &r, bool checked)
{
    setSettingValue(r, fieldOf(control), checked ? 1.0 : 0.0);
}

bool checkValueOf(CheckControl control, const NodeImageInformation &r)
{
    return settingValue(r, fieldOf(control)) != 0.0;
}
