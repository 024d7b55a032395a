#include "effects/Looks.h"


namespace effects {

// The record keeps what the sliders show; the schema says what each value is
// divided by on its way to a stage.
CartoonParameters cartoonParameters(const NodeImageInformation &record)
{
    return {inStageUnits<RecordField::f_sharp_Blur_Radius>(record),
            inStageUnits<RecordField::f_sharp_Intensity>(record), record.f_kuwahara_Radius()};
}

ToonParameters toonParameters(const NodeImageInformation &record)
{
    return {inStageUnits<RecordField::f_toon_quantizationLevels>(record),
            inStageUnits<RecordField::f_toon_threshold>(record)};
}

SketchParameters sketchParameters(const NodeImageInformation &record)
{
    return {inStageUnits<RecordField::f_sketch_edgestrength>(record)};
}

} // namespace effects
