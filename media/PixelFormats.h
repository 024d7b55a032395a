#pragma once

#include <QImage>

#include <cstddef>

// Conversions between frames as ffmpeg's rawvideo "yuv420p" carries them
// and the RGB32 images (0xffRRGGBB) the effects work on.
//
// Layout: the full-size Y plane, then the U plane, then the V plane, each
// plane's rows packed without padding; the chroma planes are
// ceil(width / 2) x ceil(height / 2). Colours are in limited range (Y
// 16..235, U and V 16..240), with the BT.601 matrix (what ffmpeg assumes
// for a stream that names none) or BT.709 (what players assume for HD).
//
// Chroma: one U/V pair covers a 2 x 2 block. Towards RGB every pixel of the
// block takes the pair as it is; towards yuv420p the pair is computed from
// the average colour of the block (on an odd edge the last column or row
// counts twice). The arithmetic is exact integer arithmetic, so a result
// depends only on the input: never on the thread count or on how the rows
// are shared out.
//
// `threads` is the caller's budget: the rows are split into that many bands
// (at most), each band on its own thread, the calling thread taking one.
// 1 runs everything on the calling thread.

enum class YuvMatrix { Bt601, Bt709 };

std::size_t yuv420pFrameBytes(int width, int height);

// The -vf filter that makes the decoder's ffmpeg hand over frames these
// conversions read as the picture it would have given as bgra: a source that
// names BT.709 (or any other matrix) or full range is converted to BT.601
// limited range, which the encoder side assumes as well; a plain yuv420p
// source passes through unchanged. The frame size goes into the same scale,
// so that one conversion does everything.
QString yuv420pDecodeFilter(int width, int height);

// Fills `image` (RGB32 or ARGB32, allocated at the frame's size) from the
// yuv420p frame `yuv` of yuv420pFrameBytes(image.width(), image.height())
// bytes.
void yuv420pToRgb32(const uchar *yuv, QImage &image, int threads, YuvMatrix matrix = YuvMatrix::Bt601);
// Writes the yuv420p frame of `image` (RGB32 or ARGB32; alpha is ignored)
// into `yuv`, yuv420pFrameBytes(image.width(), image.height()) bytes.
void rgb32ToYuv420p(const QImage &image, uchar *yuv, int threads, YuvMatrix matrix = YuvMatrix::Bt601);

// The same conversions written plainly, pixel by pixel, as the measure of
// the ones above (tests and benchmarks).
void yuv420pToRgb32Reference(const uchar *yuv, QImage &image, YuvMatrix matrix = YuvMatrix::Bt601);
void rgb32ToYuv420pReference(const QImage &image, uchar *yuv, YuvMatrix matrix = YuvMatrix::Bt601);
