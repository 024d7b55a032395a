/*
 * Makes a frame's look in two orders: effects then downscale for the full result, downscale then
 * effects for the quicker one.
 */
#include "preview/PreviewLook.h"

#include "effects/FrameEffectChain.h"
#include "effects/Planes.h"
#include "preview/ScrubLook.h"

QImage previewLook(const QImage &frame, const NodeImageInformation &settings, QSize box)
{
    QImage look = frameEffectChain(frame, settings);
    // Width alone decides, so a box that is narrower only in height leaves the look unscaled.
    if (!box.isEmpty() && !look.isNull() && look.width() > box.width())
        look = effects::scaledDown(look, box);
    return look;
}

QImage quickPreviewLook(const QImage &frame, const NodeImageInformation &settings, QSize box)
{
    const QImage small = effects::scaledDown(frame, box);
    // A 3840-wide frame scaled to 960 gets its pixel radii quartered.
    return frameEffectChain(small, settingsForScaledPicture(settings, small.width(), frame.width()));
}
