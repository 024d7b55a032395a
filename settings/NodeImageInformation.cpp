#include "settings/NodeImageInformation.h"

#include <tuple>

namespace {
auto effectTuple(const NodeImageInformation &r)
{
    return std::make_tuple(r.u_Type(), r.f_sharp_Blur_Radius(), r.f_sharp_Intensity(), r.f_kuwahara_Radius(),
                           r.f_toon_quantizationLevels(), r.f_toon_threshold(), r.f_sketch_edgestrength(),
                           r.f_Brightness(), r.f_Contrast(), r.b_Gamma(), r.f_Gamma(), r.b_Exposure(),
                           r.f_Exposure(), r.f_Saturation(), r.f_Red_Balance(), r.f_Green_Balance(),
                           r.f_Blue_Balance(), r.b_Vignetting(), r.f_Vignetting(), r.b_Light(), r.f_Light());
}
} // namespace

bool NodeImageInformation::sameEffectSettings(const NodeImageInformation &other) const
{
    return effectTuple(*this) == effectTuple(other);
}

void NodeImageInformation::copyEffectSettingsFrom(const NodeImageInformation &o)
{
    setU_Type(o.u_Type());
    setF_sharp_Blur_Radius(o.f_sharp_Blur_Radius());
    setF_sharp_Intensity(o.f_sharp_Intensity());
    setF_kuwahara_Radius(o.f_kuwahara_Radius());
    setF_toon_quantizationLevels(o.f_toon_quantizationLevels());
    setF_toon_threshold(o.f_toon_threshold());
    setF_sketch_edgestrength(o.f_sketch_edgestrength());
    setF_Brightness(o.f_Brightness());
    setF_Contrast(o.f_Contrast());
    setB_Gamma(o.b_Gamma());
    setF_Gamma(o.f_Gamma());
    setB_Exposure(o.b_Exposure());
    setF_Exposure(o.f_Exposure());
    setF_Saturation(o.f_Saturation());
    setF_Red_Balance(o.f_Red_Balance());
    setF_Green_Balance(o.f_Green_Balance());
    setF_Blue_Balance(o.f_Blue_Balance());
    setB_Vignetting(o.b_Vignetting());
    setF_Vignetting(o.f_Vignetting());
    setB_Light(o.b_Light());
    setF_Light(o.f_Light());
}
