#pragma once

#include "settings/NodeImageInformation.h"

#include <QSize>

// The settings that give a picture scaled down from the frame by
// `pictureWidth` ÷ `frameWidth` the look the full frame gets: the effect
// radii are in pixels, so they shrink with the picture (a Kuwahara radius
// that is on stays at least 1); every other setting is kept. The images of
// the record are left out: the copy is for a worker thread.
NodeImageInformation settingsForScaledPicture(const NodeImageInformation &record, int pictureWidth, int frameWidth);
