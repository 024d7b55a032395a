#pragma once

#include "settings/NodeImageInformation.h"

// Appends the 24 built-in presets to `presets`: for each effect type
// (cartoon, toon, sketch) eight variations of the colour adjustments.
void Fill_Presets(RecordList &presets);

// The number of presets Fill_Presets appends.
constexpr int kPresetCount = 24;
