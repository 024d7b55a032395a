// Colours through mirlonda-render as a player shows them: flat patches at SD
// (BT.601) and HD (BT.709), tagged and untagged, with a look that leaves
// colours alone.
#include "tests/core/render_test_support.h"
#include "tests/support/ColourPatches.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

const QStringList kNeutralLook = {QStringLiteral("--set"), QStringLiteral("f_sharp_Intensity=0"),
                                  QStringLiteral("--set"), QStringLiteral("f_kuwahara_Radius=0"),
                                  QStringLiteral("--set"), QStringLiteral("b_Exposure=0")};

int renderTo(const QString &source, const QString &out, QString *err)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(MIRLONDA_BINARY_DIR "/mirlonda-render"),
            kNeutralLook + QStringList{QStringLiteral("--crf"), QStringLiteral("4"), QStringLiteral("-o"), out, source});
    p.waitForFinished(300000);
    *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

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
        const double error = colourtest::worstPatchError(colourtest::playerFrame(out), &detail);
        EXPECT_LT(error, 2.5) << qPrintable(detail) << qPrintable(colourtest::playerColour(out).tags);
        std::printf("[ colour ] %s: worst patch error %.2f levels\n", c.name, error);

        const QString tags = testenv::probeEntries(
            out, QStringLiteral("stream=color_space,color_primaries,color_transfer,color_range"), QStringLiteral("v:0"));
        EXPECT_TRUE(tags.contains(QStringLiteral("color_space=%1").arg(QLatin1String(c.writtenSpace)))) << qPrintable(tags);
        EXPECT_TRUE(tags.contains(QStringLiteral("color_range=tv"))) << qPrintable(tags);
        EXPECT_FALSE(tags.contains(QStringLiteral("unknown"))) << qPrintable(tags);
    }
}
