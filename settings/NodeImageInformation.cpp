/*
 * Compares and copies the effect settings of two records by expanding the shared field list once
 * per operation; the video rows expand to nothing, so a new setting row is covered without an edit
 * here.
 */
#include "settings/NodeImageInformation.h"

bool NodeImageInformation::sameEffectSettings(const NodeImageInformation &o) const
{
// Stored values are compared exactly, without a tolerance, and the first difference ends the
// comparison.
#define MIRLONDA_SAME_SETTING(kind, name, ...)                                                                         \
    if (!(name() == o.name()))                                                                                         \
        return false;
    MIRLONDA_RECORD_FIELDS(MIRLONDA_NO_ROW, MIRLONDA_SAME_SETTING, MIRLONDA_SAME_SETTING, MIRLONDA_SAME_SETTING)
#undef MIRLONDA_SAME_SETTING
    return true;
}

void NodeImageInformation::copyEffectSettingsFrom(const NodeImageInformation &o)
{
#define MIRLONDA_COPY_SETTING(kind, name, Setter, ...) Setter(o.name());
    MIRLONDA_RECORD_FIELDS(MIRLONDA_NO_ROW, MIRLONDA_COPY_SETTING, MIRLONDA_COPY_SETTING, MIRLONDA_COPY_SETTING)
#undef MIRLONDA_COPY_SETTING
}
