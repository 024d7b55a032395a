// Colours through mirlonda-render as a player shows them: flat patches at SD
// (BT.601) and HD (BT.709), tagged and untagged, with a look that leaves
// colours alone.
#include "tests/core/render_test_support.h"
#include "media/ColourSpace.h"
#include "media/FrameExtract.h"
#include "tests/support/ColourPatches.h"

#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// These settings are zeroed so that any patch error left over comes from the colour conversion and
// the encoding, not from the look.
const QStringList kNeutralLook = {QStringLiteral("--set"), QStringLiteral("f_sharp_Intensity=0"),
                                  QStringLiteral("--set"), QStringLiteral("f_kuwahara_Radius=0"),
                                  QStringLiteral("--set"), QStringLiteral("b_Exposure=0")};

// Returns the renderer's exit status and stores its error output in *err, which must not be null.
// The status starts at -1, so a run that never sets it is not taken for success. CRF 4 keeps the
// encoder's own loss small beside the error being measured.
int renderTo(const QString &source, const QString &out, QString *err)
{
    int status = -1;
    QByteArray errors;
    testenv::runProgramBytes(QStringLiteral(MIRLONDA_BINARY_DIR "/mirlonda-render"),
                             kNeutralLook + QStringList{QStringLiteral("--crf"), QStringLiteral("4"), QStringLiteral("-o"), out, source},
                             {}, &status, &errors);
    *err = QString::fromUtf8(errors);
    return status;
}

// One source to paint and the tag its result must have. `matrix` is how the source's pixels are
// made, and `tagged` is whether the file says so; without tags the renderer has only the picture
// to go by. `writtenSpace` uses ffprobe's names, so a "bt601" source is expected back as
// "smpte170m".
struct PatchCase {
    const char *name;
    int width, height;
    const char *matrix;
    bool tagged;
    const char *writtenSpace; // the matrix tag the result must carry
};

} // namespace

TEST(OutputColour, PatchesComeBackAsAPlayerShowsThemAtSdAndHd)
{
    // The sizes matter: untagged 480 lines are read as BT.601 and untagged 720 lines as BT.709, so
    // each untagged row must end with the same tag as the tagged row of its size.
    const PatchCase cases[] = {
        {"SD untagged", 640, 480, "bt601", false, "smpte170m"},
        {"SD tagged", 640, 480, "bt601", true, "smpte170m"},
        {"HD untagged", 1280, 720, "bt709", false, "bt709"},
        {"HD tagged", 1280, 720, "bt709", true, "bt709"},
    };
    for (const PatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = testenv::freshFolder(QStringLiteral("colour"));
        const QString source = colourtest::patchSource(folder, c.width, c.height, QString::fromLatin1(c.matrix), c.tagged);
        // The source itself reads back as painted: the measure holds.
        ASSERT_LT(colourtest::worstPatchError(colourtest::playerFrame(source)), 1.5);

        const QString out = folder + QStringLiteral("/out.mp4");
        QString err;
        ASSERT_EQ(renderTo(source, out, &err), 0) << qPrintable(err);
        QString detail;
        // The result has been decoded and encoded once more than the source, so it may be a level
        // further off than the 1.5 allowed above.
        const double error = colourtest::worstPatchError(colourtest::playerFrame(out), &detail);
        EXPECT_LT(error, 2.5) << qPrintable(detail) << qPrintable(colourtest::playerColour(out).tags);
        std::printf("[ colour ] %s: worst patch error %.2f levels\n", c.name, error);

        const QString tags = testenv::probeEntries(
            out, QStringLiteral("stream=color_space,color_primaries,color_transfer,color_range"), QStringLiteral("v:0"));
        EXPECT_TRUE(tags.contains(QStringLiteral("color_space=%1").arg(QLatin1String(c.writtenSpace)))) << qPrintable(tags);
        EXPECT_TRUE(tags.contains(QStringLiteral("color_range=tv"))) << qPrintable(tags);
        // ffprobe prints "unknown" for a colour field the file leaves unset, so this also covers
        // the primaries and the transfer, whose values are not compared here.
        EXPECT_FALSE(tags.contains(QStringLiteral("unknown"))) << qPrintable(tags);
    }
}

TEST(OutputColour, ThePlanFollowsTheTagsOrWhatPlayersAssume)
{
    // The tags stand in the order matrix, primaries, transfer, range, pixel format, bit depth,
    // lines; an empty one is missing from the source. With no tags the line count decides: 576
    // lines share the matrix of 480 but get bt470bg primaries. Given tags win over the size, so
    // BT.601 stays at 1080 lines, and HLG at 480 lines still becomes BT.709.
    struct Case {
        const char *name;
        ColourTags tags;
        YuvMatrix matrix;
        const char *space, *primaries, *transfer;
        const char *decodeHas; // part of the decoding filter
        bool hdr;
    } cases[] = {
        {"untagged 480 lines", {{}, {}, {}, {}, "yuv420p", 8, 480}, YuvMatrix::Bt601, "smpte170m", "smpte170m", "smpte170m",
         "in_color_matrix=bt601:in_range=tv", false},
        {"untagged 576 lines", {{}, {}, {}, {}, "yuv420p", 8, 576}, YuvMatrix::Bt601, "smpte170m", "bt470bg", "smpte170m",
         "in_color_matrix=bt601", false},
        {"untagged 720 lines", {{}, {}, {}, {}, "yuv420p", 8, 720}, YuvMatrix::Bt709, "bt709", "bt709", "bt709",
         "in_color_matrix=bt709:in_range=tv", false},
        {"BT.601 tags kept at HD", {"bt470bg", "bt470bg", "gamma28", "tv", "yuv420p", 8, 1080}, YuvMatrix::Bt601, "bt470bg",
         "bt470bg", "gamma28", "in_color_matrix=bt601", false},
        {"full-range JPEG-style pixels", {{}, {}, {}, {}, "yuvj420p", 8, 480}, YuvMatrix::Bt601, "smpte170m", "smpte170m",
         "smpte170m", "in_range=pc", false},
        {"BT.2020 PQ", {"bt2020nc", "bt2020", "smpte2084", "tv", "yuv420p10le", 10, 2160}, YuvMatrix::Bt709, "bt709",
         "bt709", "bt709", "tonemap=", true},
        {"BT.2020 HLG at SD size", {"bt2020nc", "bt2020", "arib-std-b67", "tv", "yuv420p10le", 10, 480}, YuvMatrix::Bt709,
         "bt709", "bt709", "bt709", "tonemap=", true},
        {"BT.2020 without HDR", {"bt2020nc", "bt2020", "bt2020-10", "tv", "yuv420p10le", 10, 1080}, YuvMatrix::Bt709,
         "bt709", "bt709", "bt709", "zscale=p=bt709", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ColourPlan plan = colourPlan(c.tags);
        EXPECT_EQ(plan.matrix, c.matrix);
        EXPECT_EQ(plan.space, QLatin1String(c.space));
        EXPECT_EQ(plan.primaries, QLatin1String(c.primaries));
        EXPECT_EQ(plan.transfer, QLatin1String(c.transfer));
        // Only a fragment is compared, so the rest of the filter can change without touching the
        // table.
        EXPECT_TRUE(plan.decodeFilter.contains(QLatin1String(c.decodeHas))) << qPrintable(plan.decodeFilter);
        EXPECT_EQ(plan.hdr, c.hdr);
        // 8-bit results never carry BT.2020 tags.
        EXPECT_FALSE(colourTagArguments(plan).join(' ').contains("2020"));
    }
    // This machine's ffmpeg can tone map.
    EXPECT_EQ(colourRefusal(colourPlan({"bt2020nc", "bt2020", "smpte2084", "tv", "yuv420p10le", 10, 2160}), testenv::ffmpeg()),
              QString());
}

TEST(OutputColour, AnHdrSourceBecomesStandardBt709)
{
    const QString folder = testenv::freshFolder(QStringLiteral("hdr"));
    const QString png = folder + "/patches.png";
    colourtest::patchImage(640, 360).save(png);
    const QString source = folder + "/pq.mp4";
    int status = -1;
    // The filter turns the PNG's full-range BT.709 RGB into 10-bit limited-range BT.2020 PQ, with
    // a nominal peak of 100 cd/m2. The -color options then name that in the file. Both are needed:
    // the filter changes the pixels, while the plan recognises HDR from the tags.
    testenv::runProgram(testenv::ffmpeg(),
                        {"-nostdin", "-v", "error", "-loop", "1", "-framerate", "25", "-i", png, "-t", "1", "-vf",
                         "zscale=pin=bt709:tin=bt709:min=gbr:rin=pc:p=bt2020:t=smpte2084:m=bt2020nc:r=tv:npl=100,"
                         "format=yuv420p10le",
                         "-c:v", "libx264", "-preset", "ultrafast", "-crf", "4", "-colorspace", "bt2020nc", "-color_primaries",
                         "bt2020", "-color_trc", "smpte2084", "-color_range", "tv", source},
                        &status);
    ASSERT_EQ(status, 0);
    const QString out = folder + "/out.mp4";
    QString err;
    ASSERT_EQ(renderTo(source, out, &err), 0) << qPrintable(err);
    const QString v = testenv::probeEntries(out, "stream=pix_fmt,color_space,color_primaries,color_transfer", "v:0");
    // The line end or string end must follow directly, because a plain search for yuv420p would
    // also accept yuv420p10le, a result left at 10 bits.
    EXPECT_TRUE(v.contains("pix_fmt=yuv420p\n") || v.endsWith("pix_fmt=yuv420p")) << qPrintable(v);
    EXPECT_TRUE(v.contains("color_space=bt709") && v.contains("color_primaries=bt709") && v.contains("color_transfer=bt709"))
        << qPrintable(v);
    EXPECT_FALSE(v.contains("2020")) << qPrintable(v);
    // Tone mapped, not washed out or black: the grey patch stays a mid grey
    // and the colours keep their order.
    const QImage frame = colourtest::playerFrame(out);
    ASSERT_FALSE(frame.isNull());
    // The points are cell centres of a grid three wide and two high. On a 640 x 360 frame the grey
    // is read at (106 + 213, 270) = (319, 270), the lower middle cell, and the red below at (106,
    // 90), the upper left one.
    const QRgb grey = frame.pixel(frame.width() / 6 + frame.width() / 3, frame.height() * 3 / 4);
    EXPECT_GT(qGray(grey), 60);
    EXPECT_LT(qGray(grey), 200);
    const QRgb red = frame.pixel(frame.width() / 6, frame.height() / 4);
    // Washing out pulls the channels together, so red has to lead green by more than 40 levels and
    // not just be the larger.
    EXPECT_GT(qRed(red), qGreen(red) + 40);
}

TEST(OutputColour, ThePreviewFrameReadsTheSourceAsItsConversionDoes)
{
    const QString folder = testenv::freshFolder(QStringLiteral("preview-colour"));
    // Untagged HD: BT.709 by what players assume, not ffmpeg's BT.601.
    const QString source = colourtest::patchSource(folder, 1280, 720, QStringLiteral("bt709"), false);
    const MediaStreams streams = probeMediaStreams(testenv::ffprobe(), source);
    ASSERT_TRUE(streams.ok) << qPrintable(streams.error);
    // The filter comes from the same colourPlan() the table above checks: 720 untagged lines give
    // in_color_matrix=bt709:in_range=tv. Without it ffmpeg would pick the matrix itself and the
    // patches would shift.
    const QImage frame = extractFrame(testenv::ffmpeg(), source, QStringLiteral("00:00:01"), folder + "/f.bmp", -1,
                                      colourPlan(streams.colour).decodeFilter);
    QString detail;
    EXPECT_LT(colourtest::worstPatchError(frame, &detail), 2.5) << qPrintable(detail);
}
