#include "preview/ScrubLook.h"

#include <algorithm>
#include <cmath>

NodeImageInformation settingsForScaledPicture(const NodeImageInformation &record, int pictureWidth, int frameWidth)
{
    NodeImageInformation settings = record;
    settings.setImgVideo({});
    settings.setImgThumbnail({});
    if (pictureWidth <= 0 || frameWidth <= 0 || pictureWidth >= frameWidth)
        return settings;
    const double scale = double(pictureWidth) / frameWidth;
    settings.setF_sharp_Blur_Radius(float(record.f_sharp_Blur_Radius() * scale));
    const std::int64_t radius = record.f_kuwahara_Radius();
    if (radius > 0)
        settings.setF_kuwahara_Radius(std::max<std::int64_t>(1, std::llround(double(radius) * scale)));
    return settings;
}
