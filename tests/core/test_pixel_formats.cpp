#include "media/PixelFormats.h"
#include "tests/support/TestEnv.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uchar> randomBytes(std::size_t n, quint32 seed)
{
    QRandomGenerator rng(seed);
    std::vector<uchar> bytes(n);
    for (uchar &b : bytes)
        b = uchar(rng.bounded(256));
    return bytes;
}

QImage randomImage(int w, int h, quint32 seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    const std::vector<uchar> bytes = randomBytes(std::size_t(w) * h * 3, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uchar *p = &bytes[(std::size_t(y) * w + x) * 3];
            image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
        }
    return image;
}

bool sameBytes(const std::vector<uchar> &a, const std::vector<uchar> &b) { return a == b; }

// Runs ffmpeg with `input` on its standard input and returns its standard
// output.
QByteArray ffmpegBytes(const QStringList &arguments, const QByteArray &input = {})
{
    int status = -1;
    QByteArray errors;
    const QByteArray output =
        testenv::runProgramBytes(testenv::ffmpeg(), QStringList{"-nostdin", "-v", "error"} + arguments, input, &status, &errors);
    EXPECT_EQ(status, 0) << errors.constData();
    return output;
}

QByteArray decodedFrame(const QString &clip, const QString &pixelFormat, const QStringList &flags = {})
{
    return ffmpegBytes(QStringList{"-i", clip} + flags
                       + QStringList{"-frames:v", "1", "-pix_fmt", pixelFormat, "-f", "rawvideo", "pipe:1"});
}

struct Difference {
    int max = 0;
    double mean = 0;
};

Difference compare(const uchar *a, const uchar *b, std::size_t n, std::size_t step = 1)
{
    Difference d;
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; i += step) {
        const int diff = std::abs(int(a[i]) - int(b[i]));
        d.max = std::max(d.max, diff);
        sum += diff;
        ++count;
    }
    d.mean = count ? sum / double(count) : 0;
    return d;
}

// The RGB channels of an RGB32 image against ffmpeg's bgra bytes.
Difference compareRgb(const QImage &image, const QByteArray &bgra)
{
    Difference all;
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
        QByteArray mine(image.width() * image.height(), 0), theirs(mine.size(), 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const qsizetype i = qsizetype(y) * image.width() + x;
                mine[i] = char(image.constScanLine(y)[x * 4 + c]);
                theirs[i] = bgra[i * 4 + c];
            }
        const Difference d = compare(reinterpret_cast<const uchar *>(mine.constData()),
                                     reinterpret_cast<const uchar *>(theirs.constData()), std::size_t(mine.size()));
        all.max = std::max(all.max, d.max);
        sum += d.mean;
    }
    all.mean = sum / 3;
    return all;
}

} // namespace

// The banded conversions give exactly what the plain ones give, on sizes
// with odd edges and a single row or column, for any number of threads, in
// every chroma layout and range.
TEST(PixelFormats, BandedConversionsEqualThePlainOnes)
{
    struct Size {
        int w, h;
    };
    for (const Size s :
         {Size{1, 1}, Size{1, 7}, Size{9, 1}, Size{2, 2}, Size{3, 5}, Size{17, 9}, Size{64, 33}, Size{321, 241}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        const std::size_t bytes = yuv420pFrameBytes(s.w, s.h);
        EXPECT_EQ(bytes, std::size_t(s.w * s.h + 2 * ((s.w + 1) / 2) * ((s.h + 1) / 2)));
        const QImage rgb = randomImage(s.w, s.h, quint32(s.w + s.h));
        std::vector<uchar> expectedYuv(bytes);
        rgb32ToYuv420pReference(rgb, expectedYuv.data());
        for (const YuvFormat format : {YuvFormat{ChromaLayout::Yuv420, YuvMatrix::Bt601, YuvRange::Limited},
                                       YuvFormat{ChromaLayout::Yuv420, YuvMatrix::Bt709, YuvRange::Full},
                                       YuvFormat{ChromaLayout::Yuv422, YuvMatrix::Bt709, YuvRange::Limited},
                                       YuvFormat{ChromaLayout::Yuv444, YuvMatrix::Bt601, YuvRange::Full}}) {
            SCOPED_TRACE(testing::Message() << "layout " << int(format.chroma) << " range " << int(format.range));
            const std::vector<uchar> yuv = randomBytes(yuvFrameBytes(s.w, s.h, format.chroma), quint32(s.w * 1000 + s.h));
            QImage expectedRgb(s.w, s.h, QImage::Format_RGB32);
            yuvToRgb32Reference(yuv.data(), expectedRgb, format);
            for (int threads : {1, 2, 3, 7, 16, 200}) {
                SCOPED_TRACE(threads);
                QImage gotRgb(s.w, s.h, QImage::Format_RGB32);
                gotRgb.fill(Qt::red);
                yuvToRgb32(yuv.data(), gotRgb, threads, format);
                EXPECT_EQ(gotRgb, expectedRgb);
            }
        }
        for (int threads : {1, 2, 3, 7, 16, 200}) {
            std::vector<uchar> gotYuv(bytes, 7);
            rgb32ToYuv420p(rgb, gotYuv.data(), threads);
            EXPECT_TRUE(sameBytes(gotYuv, expectedYuv)) << threads;
        }
    }
}

// Towards RGB the conversion gives what ffmpeg's exact scaler gives
// (scale=in_color_matrix=M:in_range=R:flags=accurate_rnd+full_chroma_int,
// the decoder's own conversion), within one level in every channel, for
// every layout, both matrices and both ranges: on a test pattern's hard
// colour edges, at the picture's borders, and with grain over all values.
TEST(PixelFormats, ToRgbMatchesFfmpegsExactScalerWithinOneLevel)
{
    struct Layout {
        ChromaLayout chroma;
        const char *limited, *full;
    };
    for (const Layout l : {Layout{ChromaLayout::Yuv420, "yuv420p", "yuvj420p"},
                           Layout{ChromaLayout::Yuv422, "yuv422p", "yuvj422p"},
                           Layout{ChromaLayout::Yuv444, "yuv444p", "yuvj444p"}})
        for (const YuvMatrix matrix : {YuvMatrix::Bt601, YuvMatrix::Bt709})
            for (const YuvRange range : {YuvRange::Limited, YuvRange::Full}) {
                const QString m = matrix == YuvMatrix::Bt709 ? "bt709" : "bt601";
                const QString r = range == YuvRange::Full ? "pc" : "tv";
                const QString pixelFormat = range == YuvRange::Full ? l.full : l.limited;
                SCOPED_TRACE(qPrintable(pixelFormat + " " + m));
                ASSERT_EQ(planarYuvFormat(pixelFormat), (YuvFormat{l.chroma, YuvMatrix::Bt601, range}));
                const int w = 320, h = 240;
                const QByteArray yuv = ffmpegBytes(
                    {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10,noise=alls=30:allf=u", "-frames:v", "1", "-vf",
                     QString("scale=out_color_matrix=%1:out_range=%2,format=%3").arg(m, r, pixelFormat), "-f",
                     "rawvideo", "pipe:1"});
                ASSERT_EQ(std::size_t(yuv.size()), yuvFrameBytes(w, h, l.chroma));
                const QByteArray theirs = ffmpegBytes(
                    {"-f", "rawvideo", "-pix_fmt", pixelFormat, "-s", "320x240", "-i", "pipe:0", "-vf",
                     QString("scale=in_color_matrix=%1:in_range=%2:flags=accurate_rnd+full_chroma_int,format=bgra")
                         .arg(m, r),
                     "-f", "rawvideo", "pipe:1"},
                    yuv);
                QImage mine(w, h, QImage::Format_RGB32);
                yuvToRgb32(reinterpret_cast<const uchar *>(yuv.constData()), mine, 4, {l.chroma, matrix, range});
                const Difference d = compareRgb(mine, theirs);
                EXPECT_LE(d.max, 1);
                EXPECT_LT(d.mean, 0.05);
            }
    EXPECT_FALSE(planarYuvFormat("yuv420p10le"));
    EXPECT_FALSE(planarYuvFormat("nv12"));
    EXPECT_FALSE(planarYuvFormat("bgra"));
    EXPECT_EQ(pixelFormatName(ChromaLayout::Yuv422, YuvRange::Full), "yuvj422p");
    EXPECT_TRUE(convertsFrameSize(320, 240, ChromaLayout::Yuv420));
    EXPECT_FALSE(convertsFrameSize(320, 241, ChromaLayout::Yuv420));
    EXPECT_TRUE(convertsFrameSize(320, 241, ChromaLayout::Yuv422));
    EXPECT_FALSE(convertsFrameSize(321, 240, ChromaLayout::Yuv422));
    EXPECT_TRUE(convertsFrameSize(321, 241, ChromaLayout::Yuv444));
}

// Known colours land where BT.601 limited range puts them, and alpha plays
// no part: black, white and the primaries go through and back.
TEST(PixelFormats, LimitedRangeColoursGoThroughAndBack)
{
    struct Case {
        QRgb rgb;
        int y, u, v;
    };
    for (const Case c : {Case{qRgb(0, 0, 0), 16, 128, 128}, Case{qRgb(255, 255, 255), 235, 128, 128},
                         Case{qRgb(255, 0, 0), 81, 90, 240}, Case{qRgb(0, 255, 0), 145, 54, 34},
                         Case{qRgb(0, 0, 255), 41, 240, 110}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rgb);
        QImage image(4, 2, QImage::Format_ARGB32);
        image.fill(QColor::fromRgba(c.rgb & 0x00ffffffu)); // alpha 0: ignored
        std::vector<uchar> yuv(yuv420pFrameBytes(4, 2));
        rgb32ToYuv420p(image, yuv.data(), 2);
        EXPECT_EQ(yuv[0], c.y);
        EXPECT_EQ(yuv[8], c.u);
        EXPECT_EQ(yuv[10], c.v);
        QImage back(4, 2, QImage::Format_RGB32);
        yuv420pToRgb32(yuv.data(), back, 2);
        for (int ch : {0, 8, 16})
            EXPECT_LE(std::abs(int((back.pixel(3, 1) >> ch) & 0xff) - int((c.rgb >> ch) & 0xff)), 2);
        EXPECT_EQ(qAlpha(back.pixel(0, 0)), 255);
    }
}

// Decoded frames of a real clip, through RGB and back, give the same bytes
// whether one thread converts a frame or many share it; and the picture
// stays what ffmpeg's own conversion of the same frames gives (the figures
// are printed for the record).
TEST(PixelFormats, DecodedFramesRoundTripTheSameInOnePieceOrSplit)
{
    struct Clip {
        const char *name, *size;
        int w, h;
    };
    for (const Clip c : {Clip{"pix-1080.mp4", "1920x1080", 1920, 1080}, Clip{"pix-small.mp4", "322x182", 322, 182}}) {
        SCOPED_TRACE(c.size);
        const QString clip = testenv::makeClip(c.name, 0.2, c.size, "10", 0);
        const QByteArray yuvBytes = decodedFrame(clip, "yuv420p");
        ASSERT_EQ(std::size_t(yuvBytes.size()), yuv420pFrameBytes(c.w, c.h));
        const auto *yuv = reinterpret_cast<const uchar *>(yuvBytes.constData());

        QImage whole(c.w, c.h, QImage::Format_RGB32), split(c.w, c.h, QImage::Format_RGB32);
        yuv420pToRgb32(yuv, whole, 1);
        yuv420pToRgb32(yuv, split, 7);
        ASSERT_EQ(whole, split);
        std::vector<uchar> backWhole(yuvBytes.size()), backSplit(yuvBytes.size());
        rgb32ToYuv420p(whole, backWhole.data(), 1);
        rgb32ToYuv420p(split, backSplit.data(), 5);
        ASSERT_TRUE(sameBytes(backWhole, backSplit));
        // The round trip keeps the frame but for rounding, and for the
        // colours outside RGB that the decoder's conversion clips as well.
        const Difference luma = compare(yuv, backWhole.data(), std::size_t(c.w) * c.h);
        std::printf("[%s] yuv420p->RGB32->yuv420p: Y max %d, mean %.3f\n", c.size, luma.max, luma.mean);
        EXPECT_LT(luma.mean, 0.5);

        // Against ffmpeg's own yuv420p -> bgra of the decoder, default and
        // exact flags.
        for (const char *flags : {"", "accurate_rnd+full_chroma_int", "accurate_rnd"}) {
            const QStringList f = *flags ? QStringList{"-sws_flags", flags} : QStringList{};
            const Difference d = compareRgb(whole, decodedFrame(clip, "bgra", f));
            std::printf("[%s] yuv420p->RGB32 vs ffmpeg bgra (flags '%s'): max %d, mean %.3f\n", c.size, flags, d.max,
                        d.mean);
            // The exact conversion, which the engine's decoders use, is the
            // one matched (the odd size only away from its odd edges).
            if (QString(flags) == "accurate_rnd+full_chroma_int" && c.w % 2 == 0) {
                EXPECT_LE(d.max, 1);
                EXPECT_LT(d.mean, 0.05);
            }
        }
        // Against ffmpeg's bgra -> yuv420p of the encoder, of the same RGB
        // picture.
        const QByteArray bgra(reinterpret_cast<const char *>(whole.constBits()), whole.sizeInBytes());
        for (const char *flags : {"", "accurate_rnd+full_chroma_int+bitexact", "accurate_rnd+bitexact"}) {
            QStringList args{"-f", "rawvideo", "-pix_fmt", "bgra", "-s", c.size, "-i", "pipe:0"};
            if (*flags)
                args << "-sws_flags" << flags;
            args << "-pix_fmt"
                 << "yuv420p"
                 << "-f"
                 << "rawvideo"
                 << "pipe:1";
            const QByteArray theirs = ffmpegBytes(args, bgra);
            ASSERT_EQ(theirs.size(), yuvBytes.size());
            const auto *t = reinterpret_cast<const uchar *>(theirs.constData());
            const std::size_t ySize = std::size_t(c.w) * c.h;
            const Difference dy = compare(backWhole.data(), t, ySize);
            const Difference dc = compare(backWhole.data() + ySize, t + ySize, theirs.size() - ySize);
            std::printf("[%s] RGB32->yuv420p vs ffmpeg (flags '%s'): Y max %d mean %.3f, UV max %d mean %.3f\n", c.size,
                        flags, dy.max, dy.mean, dc.max, dc.mean);
            EXPECT_LT(dy.mean, 1.0);
        }
    }
}

// Sources that name another matrix or full range: through the decoder's
// filter and the conversion to RGB32 they give the picture that ffmpeg's own
// conversion to bgra gives today (which honours the source's matrix and
// range); a plain source passes the filter unchanged.
TEST(PixelFormats, DecoderFilterKeepsTaggedSourcesLookingTheSame)
{
    const QString folder = testenv::freshFolder("tagged");
    struct Source {
        const char *name;
        QStringList encode;
    };
    for (const Source &s :
         {Source{"plain", {"-pix_fmt", "yuv420p"}},
          Source{"bt709",
                 {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"}},
          Source{"full", {"-pix_fmt", "yuvj420p"}}}) {
        SCOPED_TRACE(s.name);
        const QString clip = folder + "/" + s.name + ".mp4";
        ffmpegBytes(QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10:duration=0.2", "-c:v", "libx264",
                                "-preset", "ultrafast"}
                    + s.encode + QStringList{clip});
        const QByteArray filtered = decodedFrame(clip, "yuv420p", {"-vf", yuv420pDecodeFilter(320, 240)});
        ASSERT_EQ(std::size_t(filtered.size()), yuv420pFrameBytes(320, 240));
        if (QString(s.name) == "plain") {
            EXPECT_EQ(filtered, decodedFrame(clip, "yuv420p"));
        }
        // The decoder's exact conversion, which the engine uses.
        const QStringList exact{"-sws_flags", "accurate_rnd+full_chroma_int"};
        QImage rgb(320, 240, QImage::Format_RGB32);
        yuv420pToRgb32(reinterpret_cast<const uchar *>(filtered.constData()), rgb, 2);
        const Difference d = compareRgb(rgb, decodedFrame(clip, "bgra", exact));
        const QByteArray unfiltered = decodedFrame(clip, "yuv420p");
        yuv420pToRgb32(reinterpret_cast<const uchar *>(unfiltered.constData()), rgb, 2);
        const Difference without = compareRgb(rgb, decodedFrame(clip, "bgra", exact));
        std::printf(
            "[%s] yuv420p->RGB32 vs ffmpeg bgra: with the filter max %d, mean %.3f; without max %d, mean %.3f\n",
            s.name, d.max, d.mean, without.max, without.mean);
        EXPECT_LT(d.mean, 1.5);
    }
}
