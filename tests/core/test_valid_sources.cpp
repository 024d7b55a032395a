// Valid files that an earlier reading of ffmpeg's banner took for damaged
// ones: a title that names a duration, a picture that ends before its
// sound, a cover picture beside the video. The render and the conversion
// read the same picture stream and count its frames against its own length.
#include "tests/core/render_test_support.h"
#include "tests/core/tool_runs.h"

#include <gtest/gtest.h>

namespace {

QString ff(const QStringList &args)
{
    int status = -1;
    const QString out = testenv::runProgram(testenv::ffmpeg(),
                                            QStringList{"-nostdin", "-v", "error", "-y"} + args, &status);
    EXPECT_EQ(status, 0) << qPrintable(args.join(' '));
    return out;
}

struct Source {
    const char *name;
    QString path;
    int frames;        // of the picture
    double videoSeconds;
};

QList<Source> sources()
{
    const QString folder = testenv::freshFolder("valid-sources");
    const QString video = "testsrc2=size=160x120:rate=25:duration=2";
    const QStringList x264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    // The title looks like ffmpeg's own duration line.
    const QString spoof = folder + "/spoof.mp4";
    ff(QStringList{"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", "sine=duration=2"} + x264
       + QStringList{"-c:a", "aac", "-metadata", "title=Duration: 05:00:00.00", spoof});
    // Pictures for 2 s, sound for 4 s.
    const QString shortPicture = folder + "/short-picture.mp4";
    ff(QStringList{"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", "sine=duration=4"} + x264
       + QStringList{"-c:a", "aac", shortPicture});
    // A cover larger than the picture, stored as an attached picture.
    const QString cover = folder + "/cover.png";
    ff({"-f", "lavfi", "-i", "color=c=red:size=320x320", "-frames:v", "1", cover});
    const QString coverMp4 = folder + "/cover.mp4";
    ff(QStringList{"-i", spoof, "-i", cover, "-map", "0", "-map", "1", "-c:v:0", "copy", "-c:a", "copy", "-c:v:1",
                   "png", "-disposition:v:1", "attached_pic", coverMp4});
    // The cover as the first video track, not marked default (Matroska
    // keeps it as a one-frame track).
    const QString coverMkv = folder + "/cover-first.mkv";
    ff({"-i", cover, "-i", spoof, "-map", "0", "-map", "1", "-c:v:0", "png", "-c:v:1", "copy", "-c:a", "copy",
        "-disposition:v:0", "0", "-disposition:v:1", "default", coverMkv});
    return {{"title names a duration", spoof, 50, 2.0},
            {"picture shorter than sound", shortPicture, 50, 2.0},
            {"attached cover larger than the picture", coverMp4, 50, 2.0},
            {"cover as the first video track", coverMkv, 50, 2.0}};
}

} // namespace

TEST(ValidSources, AreDescribedTrulyAndConvertedByEveryTool)
{
    for (const Source &s : sources()) {
        SCOPED_TRACE(s.name);
        const MediaDescription d = describeFile(testenv::ffmpeg(), s.path);
        ASSERT_TRUE(d.readable) << qPrintable(d.error);
        EXPECT_LT(d.exactSeconds, 10.0);
        EXPECT_EQ(d.width, 160);
        EXPECT_NEAR(d.videoSeconds, s.videoSeconds, 0.1);
        EXPECT_EQ(d.info.stream(d.videoStream)->codec, QStringLiteral("h264"));

        const QString renderOut = testenv::freshFolder("valid-render");
        const faketools::RenderOutcome r = faketools::renderWith({}, {"--out-dir", renderOut, s.path});
        EXPECT_EQ(r.status, 0) << qPrintable(r.err);
        const QString convertOut = testenv::freshFolder("valid-convert");
        const faketools::EngineOutcome c = faketools::convertWith(testenv::ffmpeg(), s.path, convertOut);
        EXPECT_EQ(c.outcome, conversion::Outcome::Completed) << qPrintable(c.message);

        // Both show the picture, not the cover, with all its frames.
        const QString stem = QFileInfo(s.path).completeBaseName();
        for (const QString &result : {renderOut + "/" + stem + ".mp4", convertOut + "/" + stem + ".mp4"}) {
            SCOPED_TRACE(qPrintable(result));
            ASSERT_TRUE(QFileInfo::exists(result));
            const QString picture = testenv::probeEntries(result, "stream=width,height", "v:0");
            EXPECT_TRUE(picture.contains("width=160") && picture.contains("height=120")) << qPrintable(picture);
            const double frames = rendertest::entry(testenv::probeEntries(result, "stream=nb_frames", "v:0"), "nb_frames");
            EXPECT_NEAR(frames, s.frames, 2);
        }
    }
}
