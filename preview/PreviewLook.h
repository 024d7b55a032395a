#pragma once

#include "settings/NodeImageInformation.h"

#include <QImage>
#include <QSize>

// The look of a frame as the preview shows it, made on a worker thread:
// the frame effect chain of `settings` on the whole frame, scaled down to
// `box` (the view's size in device pixels) when it is wider, so drawing it
// is a plain copy even at 4K. An empty box keeps the full size.
QImage previewLook(const QImage &frame, const NodeImageInformation &settings, QSize box);

// The quick look of a frame much larger than the view: the frame scaled to
// `box` first, its look made there with the effect radii scaled as for a
// scrub picture (settingsForScaledPicture).
QImage quickPreviewLook(const QImage &frame, const NodeImageInformation &settings, QSize box);
