/*
 * Pairs every listed effect type with every variation, type by type, so the record at position p
 * of the appended run (from 0) has type p / 8 + 1 and variation p % 8. Position 9, for instance,
 * is toon with the vignette on.
 */
#include "settings/Presets.h"

#include <functional>

void Fill_Presets(RecordList &presets)
{
    // The eight colour variations every effect type gets, in strip order.
    // A new record already has exposure on, so variation 6 equals variation 0.
    using Variation = std::function<void(NodeImageInformation &)>;
    // Values a variation leaves out keep their defaults: variation 1 has vignette intensity 10,
    // variation 2 has 20.
    const Variation variations[8] = {
        [](NodeImageInformation &) {},
        [](NodeImageInformation &r) { r.setB_Vignetting(1); },
        [](NodeImageInformation &r) { r.setB_Vignetting(1); r.setF_Vignetting(20.0f); },
        [](NodeImageInformation &r) { r.setF_Saturation(200.0f); },
        [](NodeImageInformation &r) { r.setF_Saturation(200.0f); r.setB_Vignetting(1); r.setF_Vignetting(20.0f); },
        [](NodeImageInformation &r) { r.setF_Saturation(0.0f); },
        [](NodeImageInformation &r) { r.setB_Exposure(1); },
        [](NodeImageInformation &r) { r.setB_Exposure(1); r.setB_Light(1); },
    };
    for (std::uint64_t type : {EffectCartoon, EffectToon, EffectSketch}) {
        for (const Variation &vary : variations) {
            // The list holds shared pointers, so each pair needs a record of its own.
            auto record = std::make_shared<NodeImageInformation>();
            record->setU_Type(type);
            vary(*record);
            presets.append(record);
        }
    }
}
