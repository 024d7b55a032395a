#include "media/Probe.h"

#include "settings/NodeImageInformation.h"

// Placeholder until probing lands.
MediaDescription parseMediaDescription(const QString &) { return {}; }
std::int64_t lastFrameCount(const QString &) { return 0; }
float chooseFrameRate(const MediaDescription &, std::int64_t) { return 25.0f; }
MediaProbe probeMedia(const QString &, const QString &) { return {}; }
void storeProbe(NodeImageInformation &, const MediaProbe &) {}
