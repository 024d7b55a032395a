#include "settings/ControlLabels.h"

#include "settings/NodeImageInformation.h"

#include <cmath>
#include <cstdio>
#include <cstdint>

namespace {

// The C library's formatting, so halves round as printf rounds them.
QString printed(const char *format, auto value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

QString twoDecimals(double value) { return printed("%.2f", value); }

} // namespace

void storeSliderValue(SliderControl control, NodeImageInformation &r, double v)
{
    const float f = float(v);
    switch (control) {
    case SliderControl::Brightness: r.setF_Brightness(f); break;
    case SliderControl::Contrast: r.setF_Contrast(f); break;
    case SliderControl::Saturation: r.setF_Saturation(f); break;
    case SliderControl::Gamma: r.setF_Gamma(f); break;
    case SliderControl::Exposure: r.setF_Exposure(f); break;
    case SliderControl::RedBalance: r.setF_Red_Balance(f); break;
    case SliderControl::GreenBalance: r.setF_Green_Balance(f); break;
    case SliderControl::BlueBalance: r.setF_Blue_Balance(f); break;
    case SliderControl::Vignette: r.setF_Vignetting(f); break;
    case SliderControl::Light: r.setF_Light(f); break;
    case SliderControl::SharpBlur: r.setF_sharp_Blur_Radius(f); break;
    case SliderControl::SharpIntensity: r.setF_sharp_Intensity(f); break;
    case SliderControl::BrushRadius: r.setF_kuwahara_Radius(std::int64_t(std::trunc(v))); break;
    case SliderControl::Quantization: r.setF_toon_quantizationLevels(f); break;
    case SliderControl::Threshold: r.setF_toon_threshold(f); break;
    case SliderControl::EdgeStrength: r.setF_sketch_edgestrength(f); break;
    }
}

double sliderValueOf(SliderControl control, const NodeImageInformation &r)
{
    switch (control) {
    case SliderControl::Brightness: return r.f_Brightness();
    case SliderControl::Contrast: return r.f_Contrast();
    case SliderControl::Saturation: return r.f_Saturation();
    case SliderControl::Gamma: return r.f_Gamma();
    case SliderControl::Exposure: return r.f_Exposure();
    case SliderControl::RedBalance: return r.f_Red_Balance();
    case SliderControl::GreenBalance: return r.f_Green_Balance();
    case SliderControl::BlueBalance: return r.f_Blue_Balance();
    case SliderControl::Vignette: return r.f_Vignetting();
    case SliderControl::Light: return r.f_Light();
    case SliderControl::SharpBlur: return r.f_sharp_Blur_Radius();
    case SliderControl::SharpIntensity: return r.f_sharp_Intensity();
    case SliderControl::BrushRadius: return double(r.f_kuwahara_Radius());
    case SliderControl::Quantization: return r.f_toon_quantizationLevels();
    case SliderControl::Threshold: return r.f_toon_threshold();
    case SliderControl::EdgeStrength: return r.f_sketch_edgestrength();
    }
    return 0.0;
}

QString movedSliderLabel(SliderControl control, const NodeImageInformation &r)
{
    const double v = sliderValueOf(control, r);
    switch (control) {
    case SliderControl::BrushRadius:
        return printed("%ld", long(r.f_kuwahara_Radius()));
    case SliderControl::Gamma:
        // This one quotient is formed in single precision.
        return twoDecimals(r.f_Gamma() / 100.0f);
    case SliderControl::RedBalance:
    case SliderControl::GreenBalance:
    case SliderControl::BlueBalance:
    case SliderControl::Light:
    case SliderControl::Threshold:
    case SliderControl::EdgeStrength:
        return twoDecimals(v / 100.0);
    case SliderControl::Vignette:
        return twoDecimals(v / 10.0);
    default:
        return twoDecimals(v);
    }
}

QString shownRecordLabel(SliderControl control, const NodeImageInformation &r)
{
    const double v = sliderValueOf(control, r);
    switch (control) {
    case SliderControl::Gamma:
    case SliderControl::Exposure:
    case SliderControl::RedBalance:
    case SliderControl::GreenBalance:
    case SliderControl::BlueBalance:
    case SliderControl::Light:
        return twoDecimals(v / 100.0);
    default:
        return twoDecimals(v);
    }
}

void storeCheckValue(CheckControl control, NodeImageInformation &r, bool checked)
{
    const std::uint8_t b = checked ? 1 : 0;
    switch (control) {
    case CheckControl::Gamma: r.setB_Gamma(b); break;
    case CheckControl::Exposure: r.setB_Exposure(b); break;
    case CheckControl::Vignette: r.setB_Vignetting(b); break;
    case CheckControl::Light: r.setB_Light(b); break;
    }
}

bool checkValueOf(CheckControl control, const NodeImageInformation &r)
{
    switch (control) {
    case CheckControl::Gamma: return r.b_Gamma() != 0;
    case CheckControl::Exposure: return r.b_Exposure() != 0;
    case CheckControl::Vignette: return r.b_Vignetting() != 0;
    case CheckControl::Light: return r.b_Light() != 0;
    }
    return false;
}
