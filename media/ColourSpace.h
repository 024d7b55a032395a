#pragma once

#include "media/MediaStreams.h"
#include "media/PixelFormats.h"

#include <QString>
#include <QStringList>

#include <optional>

// How a conversion keeps a video's colours: how its pictures turn into the
// RGB the looks work on, and which matrix and tags the result is written
// with, so that a player shows the colours the source showed.
//
// Decoding: the source's matrix and range where it names them; where it
// does not, what players assume (BT.709 from 720 lines up, BT.601 below;
// limited range unless the pixel format is a full-range one). Wide-gamut
// and HDR sources (BT.2020 primaries, PQ or HLG) are converted to BT.709
// standard range, HDR with a tone map.
//
// Encoding: in 8 bits, limited range, with the source's own matrix,
// primaries and transfer when it names BT.601 or BT.709 ones; otherwise
// BT.709 from 720 lines up and BT.601 below, all four tags written. BT.2020
// tags never go on these 8-bit pictures.
struct ColourPlan {
    // The -vf filters that make the decoder's pictures RGB as they are meant
    // to be seen, to be followed by the RGB format the caller wants.
    QString decodeFilter;
    // For a picture that is only scaled on its way to RGB: the scale
    // filter's options that read it right ("in_color_matrix=bt709:
    // in_range=tv"); empty where decodeFilter is needed as it is.
    QString scaleInput;
    // The same for zscale ("min=709:rin=limited"), which converts between
    // YUV matrices in floating point, rounding once.
    QString zscaleInput;
    // Where the decoder may hand over the source's own pictures for this
    // program to make RGB (yuvToRgb32, within a level of decodeFilter): the
    // 8-bit planar YUV the source is in ("yuv420p", "yuvj444p" ...), with
    // the matrix and range decodeFilter reads it with. Empty (and no
    // sourceYuv) where the decoder makes the RGB: 10-bit and wide-gamut
    // pictures, matrices other than BT.601 and BT.709, other formats.
    QString sourcePixelFormat;
    std::optional<YuvFormat> sourceYuv;
    bool wideGamut = false; // BT.2020 primaries or an HDR transfer, converted to BT.709
    bool hdr = false;       // PQ or HLG, tone mapped
    YuvMatrix matrix = YuvMatrix::Bt601;
    QString space, primaries, transfer; // the tags written (range: always "tv")
    // The filters a wide-gamut source needs (zscale, tonemap), which an
    // ffmpeg may lack: see refusal().
    QStringList neededFilters() const;
};

// The plan for a source with `tags` (its height in tags.height).
ColourPlan colourPlan(const ColourTags &tags);
// The encoder's options that tag the stream: -colorspace, -color_primaries,
// -color_trc, -color_range.
QStringList colourTagArguments(const ColourPlan &plan);
// The filter that turns RGB into 8-bit limited-range yuv420p with the
// plan's matrix, where ffmpeg makes the YUV (the desktop job's encode).
QString rgbToYuvFilter(const ColourPlan &plan);
// The scale flags of every conversion between RGB and YUV: rounded
// exactly, chroma from (and to) every pixel. Without them ffmpeg's
// conversions drift by two or three levels.
QString accurateScaleFlags();

// True when the ffmpeg at `ffmpegPath` has the filter `name` (asked once
// per ffmpeg and process).
bool ffmpegHasFilter(const QString &ffmpegPath, const QString &name);
// zscale's name of a matrix ("709", "470bg").
QString zscaleMatrix(YuvMatrix matrix);

// Empty when the ffmpeg at `ffmpegPath` has the filters the plan needs;
// otherwise the reason, in the user's words.
QString colourRefusal(const ColourPlan &plan, const QString &ffmpegPath);
