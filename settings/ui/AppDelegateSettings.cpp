#include "app/ui/AppDelegate.h"

#include "app/ui/DoubleSlider.h"

#include <QCheckBox>
#include <QPushButton>

// Presets, reset, the effect type and the adjustment-control handlers.

void AppDelegate::Apply_Preset_User_Choice(std::uint64_t) {}

void AppDelegate::OnReset() {}

void AppDelegate::Apply_Reset() {}

void AppDelegate::Enable_Vintage_Controls(bool enable)
{
    const QList<QWidget *> controls = {sliderBrightness, sliderContrast, checkGamma, sliderGamma, checkExposure,
                                       sliderExposure, sliderSaturation, checkVignette, sliderVignette,
                                       sliderRedBalance, sliderGreenBalance, sliderBlueBalance, checkLight,
                                       sliderLight, btnReset, sliderSharpBlur, sliderSharpIntensity,
                                       sliderBrushRadius, sliderQuantization, sliderThreshold, sliderEdgeStrength};
    for (QWidget *control : controls)
        if (control)
            control->setEnabled(enable);
}

bool AppDelegate::shouldSelectTabViewItem(QTabWidget *, int) { return true; }

void AppDelegate::didSelectTabViewItem(QTabWidget *, int) {}

void AppDelegate::OnChangeBrightness() {}

void AppDelegate::OnChangeContrast() {}

void AppDelegate::OnChangeSaturation() {}

void AppDelegate::OnChangeGamma() {}

void AppDelegate::OnChangeExposure() {}

void AppDelegate::OnChangeRedBalance() {}

void AppDelegate::OnChangeGreenBalance() {}

void AppDelegate::OnChangeBlueBalance() {}

void AppDelegate::OnChangeVignette() {}

void AppDelegate::OnChangeLight() {}

void AppDelegate::OnChangeSharpBlur() {}

void AppDelegate::OnChangeSharpIntensity() {}

void AppDelegate::OnChangeBrushRadius() {}

void AppDelegate::OnChangeQuantization() {}

void AppDelegate::OnChangeThreshold() {}

void AppDelegate::OnChangeEdgeStrength() {}

void AppDelegate::OnChangeCheckGamma() {}

void AppDelegate::OnChangeCheckExposure() {}

void AppDelegate::OnChangeCheckVignette() {}

void AppDelegate::OnChangeCheckLight() {}

void AppDelegate::TimerPresetThumbnailsRoutine() {}
