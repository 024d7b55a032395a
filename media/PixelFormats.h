#pragma once

#include <QImage>

#include <cstddef>
#include <optional>

// Conversions between frames as ffmpeg's rawvideo "yuv420p" carries them
// and the RGB32 images (0xffRRGGBB) the effects work on.
//
// Layout: the full-size Y plane, then the U plane, then the V plane, each
// plane's rows packed without padding; the chroma planes are
// ceil(width / 2) x ceil(height / 2). Colours are in limited range (Y
// 16..235, U and V 16..240), with the BT.601 matrix (what ffmpeg assumes
// for a stream that names none) or BT.709 (what players assume for HD).
//
// Chroma: one U/V pair covers a 2 x 2 block. Towards RGB the pairs are
// interpolated to every pixel as ffmpeg's exact scaler interpolates them
// (scale with flags accurate_rnd+full_chroma_int: bicubic, samples sited
// at the centre of their block); towards yuv420p the pair is computed from
// the average colour of the block (on an odd edge the last column or row
// counts twice). The arithmetic is exact integer arithmetic, so a result
// depends only on the input: never on the thread count or on how the rows
// are shared out.
//
// `threads` is the caller's budget: the rows are split into that many bands
// (at most), each band on its own thread, the calling thread taking one.
// 1 runs everything on the calling thread.

enum class YuvMatrix { Bt601, Bt709 };
// Limited: Y 16..235, U and V 16..240; full: all three 0..255 (JPEG's).
enum class YuvRange { Limited, Full };
// How much of the picture one U/V pair covers: 2 x 2 pixels (4:2:0), 2 x 1
// (4:2:2) or one pixel (4:4:4).
enum class ChromaLayout { Yuv420, Yuv422, Yuv444 };

// An 8-bit planar YUV picture as ffmpeg's rawvideo carries it: the Y plane,
// then U, then V, rows packed, the chroma planes rounded up in size.
struct YuvFormat {
    ChromaLayout chroma = ChromaLayout::Yuv420;
    YuvMatrix matrix = YuvMatrix::Bt601;
    YuvRange range = YuvRange::Limited;
    bool operator==(const YuvFormat &) const = default;
};
// The layout of ffmpeg's pixel format `name` ("yuv420p", "yuvj444p" ...),
// when it is one of the 8-bit planar ones read here; the range of a "yuvj"
// format is full. Other formats (10-bit, semi-planar, RGB ...) give none.
std::optional<YuvFormat> planarYuvFormat(const QString &name);
// ffmpeg's name of the pixel format of that layout and range.
QString pixelFormatName(ChromaLayout chroma, YuvRange range);

std::size_t yuvFrameBytes(int width, int height, ChromaLayout chroma);
std::size_t yuv420pFrameBytes(int width, int height);

// Fills `image` (RGB32 or ARGB32, allocated at the frame's size) from the
// planar frame `yuv` of yuvFrameBytes(...) bytes: what ffmpeg's exact
// scaler gives for scale=in_color_matrix=...:in_range=... to bgra, within
// one level. The frame's width must be even for 4:2:0 and 4:2:2, its height
// for 4:2:0 (the scaler's chroma siting differs on an odd edge).
void yuvToRgb32(const uchar *yuv, QImage &image, int threads, const YuvFormat &format);
// The same, written plainly, pixel by pixel (tests and benchmarks).
void yuvToRgb32Reference(const uchar *yuv, QImage &image, const YuvFormat &format);
// True when yuvToRgb32 takes a frame of this size in this layout.
bool convertsFrameSize(int width, int height, ChromaLayout chroma);

// The -vf filter that makes the decoder's ffmpeg hand over frames these
// conversions read as the picture it would have given as bgra: a source that
// names BT.709 (or any other matrix) or full range is converted to BT.601
// limited range, which the encoder side assumes as well; a plain yuv420p
// source passes through unchanged. The frame size goes into the same scale,
// so that one conversion does everything.
QString yuv420pDecodeFilter(int width, int height);

// yuvToRgb32 of a limited-range yuv420p frame (any size: an odd edge's
// chroma is taken as for an even one).
void yuv420pToRgb32(const uchar *yuv, QImage &image, int threads, YuvMatrix matrix = YuvMatrix::Bt601);
// Writes the yuv420p frame of `image` (RGB32 or ARGB32; alpha is ignored)
// into `yuv`, yuv420pFrameBytes(image.width(), image.height()) bytes.
void rgb32ToYuv420p(const QImage &image, uchar *yuv, int threads, YuvMatrix matrix = YuvMatrix::Bt601);

// The same conversions written plainly, pixel by pixel, as the measure of
// the ones above (tests and benchmarks).
void yuv420pToRgb32Reference(const uchar *yuv, QImage &image, YuvMatrix matrix = YuvMatrix::Bt601);
void rgb32ToYuv420pReference(const QImage &image, uchar *yuv, YuvMatrix matrix = YuvMatrix::Bt601);
