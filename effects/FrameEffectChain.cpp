#include "effects/FrameEffectChain.h"

#include "effects/FilterCartoon.h"

// Placeholder until the effect engine lands: passes the picture through.
QImage imageCartoon(const QImage &image, const NodeImageInformation &) { return image; }
QImage imageKartoon(const QImage &image, const NodeImageInformation &) { return image; }
QImage imageSketch(const QImage &image, const NodeImageInformation &) { return image; }
QImage CGImageRefFromImage(const QImage &image) { return image; }
QImage imageFromCGImageRef(const QImage &bitmap) { return bitmap; }
QImage Scale_Image(const QImage &image, double width, double height)
{
    return image.scaled(int(width + 0.5), int(height + 0.5), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
QImage imageVintage(const QImage &bitmap, const NodeImageInformation &) { return bitmap; }
QImage frameEffectChain(const QImage &frame, std::uint64_t, const NodeImageInformation &,
                        const NodeImageInformation &)
{
    return frame;
}
QImage frameEffectChain(const QImage &frame, const NodeImageInformation &record)
{
    return frameEffectChain(frame, record.u_Type(), record, record);
}
