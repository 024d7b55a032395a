// mirlonda-render's command line as scripts use it: formats by name or
// extension, standard output, ranges of --set, the default names, missing
// folders, machine-readable progress.
#include "tests/core/render_test_support.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

// What one run of the program left behind. A run that crashed has status -1, which matches none of
// the exit codes the tests expect (0, 1 and 2). Standard output stays as raw bytes because a whole
// video may come through it.
struct CliRun {
    int status = -1;
    QByteArray out;
    QString err;
};

// Runs the mirlonda-render of the build folder to its end and collects its exit code and both
// streams. A given folder becomes the child's working directory, so relative names in the
// arguments and default output names resolve there. With none, the child inherits the test's own.
CliRun render(const QStringList &args, const QString &folder = QString())
{
    QProcess p;
    // A child that reads standard input meets the end of file at once instead of waiting for
    // input.
    p.setStandardInputFile(QProcess::nullDevice());
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(QStringLiteral(MIRLONDA_BINARY_DIR "/mirlonda-render"), args);
    p.waitForFinished(300000);
    // An exit code means something only after a normal exit, so a crash is turned into -1 here.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(RenderFormats, EachFormatPlaysBackWithItsCodecsAndTheSourcesDuration)
{
    const QString clip = testenv::makeClip("formats.mp4", 2.0, "160x120", "20", 2);
    // The row a.bin has an extension that names no format, so -f alone decides there. formatName
    // is only the start of ffprobe's list of names: it reports MP4 and MOV alike, and MKV and WebM
    // alike, so within these pairs the codecs or the file name make the difference.
    struct Case {
        const char *output; // the name given to -o
        const char *format; // -f, or "" for the extension's
        const char *video, *audio, *formatName;
    } cases[] = {
        {"a.mp4", "", "h264", "aac", "mov,mp4"},         {"a.mkv", "", "h264", "aac", "matroska"},
        {"a.mov", "", "h264", "aac", "mov,mp4"},         {"a.webm", "", "vp9", "opus", "matroska,webm"},
        {"a.gif", "", "gif", "", "gif"},                 {"a.apng", "", "apng", "", "apng"},
        {"a.bin", "mkv", "h264", "aac", "matroska"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        const QString out = testenv::freshFolder("formats") + "/" + c.output;
        QStringList args = {"-q", "-o", out, clip};
        if (*c.format)
            args = QStringList{"-f", c.format} + args;
        const CliRun r = render(args);
        // A failed render ends the whole test here, since there would be no file worth probing.
        ASSERT_EQ(r.status, 0) << qPrintable(r.err);
        // With -count_frames ffprobe decodes the stream and counts what comes out, so
        // nb_read_frames does not depend on a count stored in the container, which not every
        // format has.
        const QString v = testenv::runProgram(testenv::ffprobe(), {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                                   "-show_entries", "stream=codec_name,nb_read_frames:format=format_name",
                                                                   "-of", "default=nw=1", out});
        EXPECT_TRUE(v.contains(QStringLiteral("codec_name=%1").arg(c.video))) << qPrintable(v);
        EXPECT_TRUE(v.contains(QStringLiteral("format_name=%1").arg(c.formatName))) << qPrintable(v);
        // Every frame of the two seconds at 20 frames/s (one frame's give).
        EXPECT_NEAR(entry(v, "nb_read_frames"), 40, 1) << qPrintable(v);
        const QString a = testenv::probeEntries(out, "stream=codec_name", "a");
        // The same clip gives AAC or Opus in the video formats, so for GIF and APNG an empty
        // answer shows that its sound was dropped without failing the render.
        if (*c.audio)
            EXPECT_TRUE(a.contains(QStringLiteral("codec_name=%1").arg(c.audio))) << qPrintable(a);
        else
            EXPECT_EQ(a, QString());
    }
}

TEST(RenderConventions, EveryCaseOfTheCommandLine)
{
    // One second at 10 frames/s makes 10 frames, the total that the progress check near the end
    // expects.
    const QString clip = testenv::makeClip("conventions.mp4", 1.0, "160x120", "10", 1);
    const QString folder = testenv::freshFolder("conventions");
    ASSERT_TRUE(QFile::copy(clip, folder + "/clip.mp4"));
    // Each row is one command run inside the folder. Status 2 goes with contradictory or malformed
    // options, status 1 with an output that cannot be used. In the first row the default name for
    // clip.mp4 would be clip.mp4 itself, so the look is added; in the second clip.mkv does not
    // collide and stays plain.
    struct Case {
        const char *name;
        QStringList args;
        int status;
        const char *errPart;          // in standard error
        // Top-level names only: for --parents the new folder "made" is listed, not the video in
        // it.
        QStringList files;            // what the folder holds afterwards, besides clip.mp4
    } cases[] = {
        {"default name beside the input takes the look when it would be the input", {"-q", "--effect", "toon", "clip.mp4"}, 0, "", {"clip-toon.mp4"}},
        {"the format's extension in the default name", {"-q", "-f", "mkv", "--effect", "sketch", "clip.mp4"}, 0, "", {"clip.mkv"}},
        {"an unknown extension is refused with the known ones", {"-q", "-o", "x.avi", "clip.mp4"}, 1, ".mp4, .m4v, .mkv", {}},
        {"an unknown -f is a usage error", {"-f", "avi", "clip.mp4"}, 2, "--format expects", {}},
        {"--set out of range states the range", {"--set", "f_Brightness=500", "clip.mp4"}, 2, "f_Brightness goes from -100 to 100", {}},
        {"a missing folder in -o is an error", {"-q", "-o", "new/x.mp4", "clip.mp4"}, 1, "pass --parents", {}},
        {"--parents makes it", {"-q", "--parents", "-o", "made/x.mp4", "clip.mp4"}, 0, "", {"made"}},
        {"-o - beside --progress=- is refused", {"-o", "-", "--progress=-", "clip.mp4"}, 2, "cannot go there too", {}},
        {"quiet and verbose together", {"-q", "-v", "clip.mp4"}, 2, "not both", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with clip.mp4 alone, otherwise the output of an earlier row would show
        // up in this row's list. Folders such as "made" need removeRecursively, as QFile::remove
        // takes only files.
        for (const QString &f : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (f != "clip.mp4")
                QDir(folder + "/" + f).exists() && QFileInfo(folder + "/" + f).isDir() ? (void)QDir(folder + "/" + f).removeRecursively()
                                                                                          : (void)QFile::remove(folder + "/" + f);
        const CliRun r = render(c.args, folder);
        EXPECT_EQ(r.status, c.status) << qPrintable(r.err);
        // An empty errPart is contained in any text, so the successful rows check nothing here.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errPart))) << qPrintable(r.err);
        QStringList files = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        files.removeAll("clip.mp4");
        // For a refused command the expected list is empty, which also shows that no partial
        // output stays behind.
        EXPECT_EQ(files, c.files);
    }

    // -o - writes fragmented MP4 (or MKV with -f mkv) to standard output.
    for (const char *format : {"", "mkv"}) {
        SCOPED_TRACE(format);
        QStringList args = {"-q", "-o", "-", "clip.mp4"};
        if (*format)
            args = QStringList{"-f", format} + args;
        const CliRun r = render(args, folder);
        ASSERT_EQ(r.status, 0) << qPrintable(r.err);
        // The captured bytes go to a file because the probe takes a path; the .bin extension gives
        // no hint of the container.
        const QString piped = folder + "/piped.bin";
        ASSERT_TRUE(writeFile(piped, r.out));
        const QString v = testenv::probeEntries(piped, "stream=codec_name:format=format_name", "v:0");
        EXPECT_TRUE(v.contains("codec_name=h264")) << qPrintable(v);
        EXPECT_TRUE(v.contains(*format ? "matroska" : "mp4")) << qPrintable(v);
        if (!*format) {
            // A "moof" box heads each fragment of an MP4. A pipe cannot be rewound to fill in an
            // index afterwards, so the file has to be written in fragments.
            EXPECT_TRUE(r.out.contains("moof")); // fragments
        }
        QFile::remove(piped);
    }

    // --progress: key=value reports, the last one ending the run.
    const CliRun p = render({"-q", "-y", "--progress=-", "-o", "p.mp4", "clip.mp4"}, folder);
    ASSERT_EQ(p.status, 0) << qPrintable(p.err);
    const QString lines = QString::fromUtf8(p.out);
    for (const char *key : {"frame=", "fps=", "out_time_us=", "percent=", "eta=", "speed=", "progress=end"})
        EXPECT_TRUE(lines.contains(QLatin1String(key))) << key << qPrintable(lines);
    EXPECT_TRUE(lines.trimmed().endsWith("progress=end")) << qPrintable(lines);
    // The newline belongs to the check: without it "frame=100" would match as well.
    EXPECT_TRUE(lines.contains("frame=10\n")) << qPrintable(lines);

    // --list-presets speaks --set's language: every pair it prints is taken.
    const CliRun list = render({"--list-presets"});
    ASSERT_EQ(list.status, 0);
    // Matches a lower-case letter, an underscore, a name and a number, such as f_Brightness=20,
    // anywhere in the listing.
    const QRegularExpression pair(QStringLiteral("\\b([a-z]_\\w+=[-0-9.]+)"));
    int pairs = 0;
    for (auto it = pair.globalMatch(QString::fromUtf8(list.out)); it.hasNext(); ++pairs) {
        const QString set = it.next().captured(1);
        // --help lets the command end without an input file or a render.
        const CliRun r = render({"--set", set, "--help"});
        EXPECT_EQ(r.status, 0) << qPrintable(set) << qPrintable(r.err);
    }
    // If the listing's format changed and the pattern found nothing, the loop would pass without
    // checking a pair; this count prevents that.
    EXPECT_GT(pairs, 10);
}

TEST(RenderConventions, EveryToolAnswersVersionHelpQuietAndVerboseAlike)
{
    const QString bin = QStringLiteral(MIRLONDA_BINARY_DIR);
    struct Tool {
        QString path, name;
    } tools[] = {{bin + "/mirlonda", "Mirlonda"},
                 {bin + "/mirlonda-render", "mirlonda-render"},
                 {bin + "/mirlonda-farm", "mirlonda-farm"},
                 {bin + "/tools/mirlonda-convert/mirlonda-convert", "mirlonda-convert"},
                 {bin + "/tools/contact-sheet/mirlonda-contact-sheet", "mirlonda-contact-sheet"}};
    // What a program answers, not what its toolkit keeps until exit: a
    // sanitizer build's leak report at exit is not this test's business.
    auto run = [](const QString &program, const QStringList &args, int *status) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Options already set are kept and the new one is joined with a colon: "a=1" becomes
        // "a=1:detect_leaks=0".
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + (env.contains("ASAN_OPTIONS") ? ":" : "") + "detect_leaks=0");
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(program, args);
        p.waitForFinished(60000);
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    for (const Tool &t : tools) {
        SCOPED_TRACE(t.name.toStdString());
        for (const char *spelling : {"-V", "--version"}) {
            int status = -1;
            const QString out = run(t.path, {spelling}, &status);
            EXPECT_EQ(status, 0) << spelling;
            // The comparison is exact, so a further line on standard output, or a missing newline,
            // fails.
            EXPECT_EQ(out, QStringLiteral("%1 %2\n").arg(t.name, MIRLONDA_VERSION)) << spelling;
        }
        int status = -1;
        const QString help = run(t.path, {"--help"}, &status);
        EXPECT_EQ(status, 0);
        for (const char *option : {"--version", "--quiet", "--verbose"})
            EXPECT_TRUE(help.contains(QLatin1String(option))) << option << qPrintable(help);
    }
}
