// The mirlonda-render program, run as users run it, on generated clips.
#include "effects/FrameEffectChain.h"
#include "settings/Presets.h"
#include "tests/core/render_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using namespace rendertest;

struct RenderRun {
    int status = -1;
    QString out, err;
};

QString renderBinary() { return QStringLiteral(MIRLONDA_BINARY_DIR "/mirlonda-render"); }

RenderRun render(const QStringList &args)
{
    RenderRun run;
    QByteArray errors;
    run.out = QString::fromUtf8(testenv::runProgramBytes(renderBinary(), args, {}, &run.status, &errors));
    run.err = QString::fromUtf8(errors);
    return run;
}

double streamDuration(const QString &file, const char *stream)
{
    return entry(testenv::probeEntries(file, "stream=duration", stream), "duration");
}

// Frame number `index` of a video, decoded by ffmpeg.
QImage frameAt(const QString &video, int index)
{
    const QString png = testenv::freshFolder("frame") + "/f.png";
    int status = 0;
    testenv::runProgram(testenv::ffmpeg(),
                        {"-nostdin", "-v", "error", "-i", video, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(index),
                         "-fps_mode", "passthrough", "-frames:v", "1", png},
                        &status);
    return QImage(png);
}

} // namespace

TEST(RenderCli, PresetWithSettingsLooksLikeTheEffectChainAndKeepsSoundInStep)
{
    const QString clip = testenv::makeClip("look.mp4", 2.0, "160x120", "25", 2);
    const QString out = testenv::freshFolder("look") + "/look-out.mp4";
    // Preset 6: cartoon in grey; exposure off keeps the picture from washing out.
    const RenderRun r = render({"--preset", "6", "--set", "f_Brightness=5", "--set", "b_Vignetting=1", "--set",
                                "b_Exposure=0", "--crf", "10", "-o", out, clip});
    ASSERT_EQ(r.status, 0) << qPrintable(r.err);
    // Without a terminal: one line for the input, nothing on standard error.
    EXPECT_EQ(r.out.count('\n'), 1) << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains(clip) && r.out.contains(out)) << qPrintable(r.out);
    EXPECT_EQ(r.err, QString());

    RecordList presets;
    Fill_Presets(presets);
    NodeImageInformation look;
    look.copyEffectSettingsFrom(*presets[5]);
    look.setF_Brightness(5.0f);
    look.setB_Vignetting(1);
    look.setB_Exposure(0);
    for (int index : {0, 37}) {
        const QImage source = frameAt(clip, index);
        const QImage expected = frameEffectChain(source, look);
        const QImage got = frameAt(out, index);
        ASSERT_EQ(got.size(), expected.size()) << index;
        EXPECT_LT(testenv::meanAbsoluteDifference(got, expected), 3.0) << "frame " << index;
        // The look is not the plain picture, so the comparison means something.
        EXPECT_GT(testenv::meanAbsoluteDifference(got, source), 10.0) << "frame " << index;
    }
    EXPECT_NEAR(streamDuration(out, "v:0"), 2.0, 0.05);
    EXPECT_NEAR(streamDuration(out, "a:0"), streamDuration(out, "v:0"), 0.1);
    EXPECT_EQ(entry(testenv::probeEntries(out, "stream=nb_frames", "v:0"), "nb_frames"), 50);
}

TEST(RenderCli, SilentOddSizedSourceGivesEvenSilentVideo)
{
    const QString clip = testenv::makeClip("odd.mp4", 2.0, "641x361", "10", 0);
    const QString folder = testenv::freshFolder("oddcli");
    const RenderRun r = render({"--effect", "toon", "-q", "--out-dir", folder, clip});
    ASSERT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, QString()); // --quiet
    const QString out = folder + "/" + QFileInfo(clip).completeBaseName() + ".mp4";
    EXPECT_EQ(filesIn(folder), QStringList{QFileInfo(out).fileName()});
    const QString v = testenv::probeEntries(out, "stream=width,height,pix_fmt", "v:0");
    EXPECT_EQ(entry(v, "width"), 642);
    EXPECT_EQ(entry(v, "height"), 362);
    EXPECT_TRUE(v.contains("pix_fmt=yuv420p"));
    EXPECT_EQ(testenv::probeEntries(out, "stream=index", "a"), QString());
    EXPECT_NEAR(streamDuration(out, "v:0"), 2.0, 0.15);
}

TEST(RenderCli, TrimKeepsTheRangeWithItsSound)
{
    const QString clip = testenv::makeClip("trim.mp4", 4.0, "160x120", "25", 1);
    const QString out = testenv::freshFolder("trim") + "/t.mp4";
    const RenderRun r = render(
        {"--trim", "25:75", "--effect", "sketch", "--crf", "10", "--encoder-preset", "veryfast", "-o", out, clip});
    ASSERT_EQ(r.status, 0) << qPrintable(r.err);
    // The encoder's settings reach x264, which names them in the stream.
    const QByteArray written = readFile(out);
    EXPECT_TRUE(written.contains("crf=10.0"));
    EXPECT_TRUE(written.contains("subme=2")); // veryfast's; the default (fast) has 6
    EXPECT_EQ(entry(testenv::probeEntries(out, "stream=nb_frames", "v:0"), "nb_frames"), 50);
    EXPECT_NEAR(streamDuration(out, "v:0"), 2.0, 0.05);
    EXPECT_NEAR(streamDuration(out, "a:0"), 2.0, 0.1);
    // The first frame kept is the source's frame at 1 s.
    NodeImageInformation sketch;
    sketch.setU_Type(EffectSketch);
    const QImage got = frameAt(out, 0);
    // (The sketch's thin dark lines lose a few levels to the encoding.)
    const double kept = testenv::meanAbsoluteDifference(got, frameEffectChain(frameAt(clip, 25), sketch));
    const double first = testenv::meanAbsoluteDifference(got, frameEffectChain(frameAt(clip, 0), sketch));
    EXPECT_LT(kept, 6.0);
    EXPECT_LT(kept, first / 2.0) << first;
}

TEST(RenderCli, VariableRateSourceStaysInStepWithItsSound)
{
    // One second at 10 frames per second, then two at 30.
    const QString folder = testenv::freshFolder("vfr");
    const QString clip = folder + "/vfr.mp4";
    int status = 0;
    testenv::runProgram(testenv::ffmpeg(),
                        {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=3",
                         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-vf",
                         "select='gte(t\\,1)+not(mod(n\\,3))'", "-fps_mode", "vfr", "-c:v", "libx264", "-preset",
                         "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip},
                        &status);
    ASSERT_EQ(status, 0);
    const RenderRun r = render({"--out-dir", folder + "/out", clip});
    ASSERT_EQ(r.status, 0) << qPrintable(r.err);
    const QString out = folder + "/out/vfr.mp4";
    const double video = streamDuration(out, "v:0");
    EXPECT_NEAR(video, 3.0, 0.15);
    EXPECT_NEAR(streamDuration(out, "a:0"), video, 0.1);
    // A constant rate: as many frames as the rate says for the duration.
    const QString v = testenv::probeEntries(out, "stream=nb_frames,avg_frame_rate,r_frame_rate", "v:0");
    const QStringList rate = v.section("avg_frame_rate=", 1).section('\n', 0, 0).split('/');
    ASSERT_EQ(rate.size(), 2) << qPrintable(v);
    EXPECT_NEAR(entry(v, "nb_frames"), video * rate[0].toDouble() / rate[1].toDouble(), 1.5) << qPrintable(v);
}

TEST(RenderCli, BadInputsAreRefusedAndNothingIsWritten)
{
    const QString clip = testenv::makeClip("good.mp4", 0.5, "160x120", "10", 2);
    const QString scratch = testenv::freshFolder("bad");
    const QString regularFile = scratch + "/notes.mp4";
    ASSERT_TRUE(writeFile(regularFile, "these are notes, not a video\n"));

    struct Case { const char *name; QStringList args; int status; QString says; };
    const QString out = "@OUT@";
    const QList<Case> cases = {
        {"missing file", {"--out-dir", out, scratch + "/absent.mp4"}, 1, scratch + "/absent.mp4: no such file"},
        {"text named .mp4", {"--out-dir", out, regularFile}, 1, regularFile + ": "},
        {"folder under a file", {"--out-dir", regularFile + "/sub", clip}, 1, "cannot create the output folder"},
        {"the file in the way is named", {"--out-dir", regularFile + "/sub", clip}, 1, regularFile + " is a file, not a folder"},
        {"unknown setting", {"--out-dir", out, "--set", "f_Sparkle=3", clip}, 2, "unknown setting \"f_Sparkle\""},
        {"setting of the wrong kind", {"--out-dir", out, "--set", "f_kuwahara_Radius=2.5", clip}, 2, "whole number"},
        {"preset 25", {"--out-dir", out, "--preset", "25", clip}, 2, "from 1 to 24"},
        {"over the input", {"-o", clip, clip}, 1, "is an input"},
        {"no input", {"--out-dir", out}, 2, "no input"},
    };
    const QByteArray before = readFile(clip);
    for (const Case &c : cases) {
        const QString folder = testenv::freshFolder("badout");
        QStringList args = c.args;
        args.replaceInStrings(out, folder);
        const RenderRun r = render(args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.says)) << c.name << ": " << qPrintable(r.err);
        EXPECT_EQ(filesIn(folder), QStringList()) << c.name;
        if (c.status == 2) {
            EXPECT_TRUE(r.err.contains("--help")) << c.name;
        }
    }
    EXPECT_EQ(filesIn(scratch), QStringList{"notes.mp4"});
    EXPECT_EQ(filesIn(QFileInfo(clip).path()), QStringList{"good.mp4"});
    EXPECT_EQ(readFile(clip), before);
}

TEST(RenderCli, AnInputIsRecognisedUnderAnyNameAndTheRestStillConverts)
{
    const QString clip = testenv::makeClip("linked.mp4", 0.5, "160x120", "10", 0);
    const QString folder = testenv::freshFolder("link");
    const QString link = folder + "/other-name.mp4";
    ASSERT_EQ(::link(QFile::encodeName(clip).constData(), QFile::encodeName(link).constData()), 0);
    const qint64 size = QFileInfo(clip).size();
    RenderRun r = render({"-o", folder + "/../" + QFileInfo(folder).fileName() + "/other-name.mp4", "--overwrite", clip});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("is an input")) << qPrintable(r.err);
    EXPECT_EQ(QFileInfo(clip).size(), size);

    // A batch with one bad input converts the good one and reports the bad.
    r = render({"--out-dir", folder + "/out", folder + "/none.mov", clip});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("none.mov: no such file")) << qPrintable(r.err);
    EXPECT_EQ(filesIn(folder + "/out"), QStringList{"linked.mp4"});
    // Run again: the existing result is kept unless --overwrite is given.
    r = render({"--out-dir", folder + "/out", clip});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("already exists")) << qPrintable(r.err);
}

TEST(RenderCli, InterruptOrTerminationStopsTheToolsAndLeavesNothing)
{
    const QString clip = testenv::makeClip("long.mp4", 8.0, "320x240", "25", 2);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        const QString folder = testenv::freshFolder("term");
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(renderBinary(), {"--jobs", "1", "--out-dir", folder, clip});
        ASSERT_TRUE(p.waitForStarted());
        // Wait until both tools run: a decoder and an encoder.
        QElapsedTimer waited;
        waited.start();
        QStringList children;
        while (children.size() < 2 && waited.elapsed() < 20000 && p.state() == QProcess::Running) {
            QThread::msleep(5);
            children = childrenOf(p.processId());
        }
        ASSERT_EQ(p.state(), QProcess::Running) << "finished before it could be stopped";
        ASSERT_EQ(children.size(), 2) << "a decoder and an encoder";
        // The temporary output, in its private folder.
        const auto entries = [&] { return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
        EXPECT_EQ(entries().size(), 1) << "the temporary output";
        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + signal); // as the shells tell a signal
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("interrupted"));
        EXPECT_EQ(entries(), QStringList());
        for (const QString &pid : children)
            EXPECT_FALSE(QFileInfo::exists("/proc/" + pid)) << "ffmpeg " << qPrintable(pid) << " still there";
    }
}

// SIGKILL leaves the private folder of the unfinished output (no handler
// sees it); the next run of the same output removes it, as its process is
// gone.
TEST(RenderCli, ALaterRunRemovesWhatAKilledRunLeft)
{
    const QString clip = testenv::makeClip("long.mp4", 8.0, "320x240", "25", 2);
    const QString folder = testenv::freshFolder("killed");
    const auto entries = [&] { return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(renderBinary(), {"--jobs", "1", "--out-dir", folder, clip});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (childrenOf(p.processId()).size() < 2 && waited.elapsed() < 20000 && p.state() == QProcess::Running)
        QThread::msleep(5);
    ASSERT_EQ(p.state(), QProcess::Running) << "finished before it could be killed";
    const qint64 pid = p.processId();
    p.kill();
    ASSERT_TRUE(p.waitForFinished(20000));
    const QStringList left = entries();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith(QStringLiteral(".mirlonda-%1-").arg(pid))) << qPrintable(left[0]);

    const RenderRun again = render({"--out-dir", folder, clip});
    ASSERT_EQ(again.status, 0) << qPrintable(again.err);
    EXPECT_EQ(entries(), QStringList{"long.mp4"});
}

// A source that holds far fewer frames than its duration says (a
// fast-start MP4 cut to a tenth) fails, naming the damage and ffmpeg's words.
TEST(RenderCli, ASourceCutShortFailsAndSaysHowMuchCouldBeRead)
{
    const QString cut = testenv::truncatedCopy(testenv::makeClip("faststart.mp4", 2.0, "160x120", "25", 2), 0.1, "cut.mp4");
    const QString folder = testenv::freshFolder("cut-out");
    const RenderRun r = render({"--out-dir", folder, cut});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains("damaged or incomplete")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QRegularExpression(R"(only \d+ of its 50 frames)"))) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("ffmpeg reported:")) << qPrintable(r.err);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// On a full disk the encoder fails first; the message names it and the
// system's reason, not the decoder it stopped.
TEST(RenderCli, AFullDiskNamesTheEncoderAndItsReason)
{
    const testenv::SmallDisk disk(48);
    if (disk.path.isEmpty())
        GTEST_SKIP() << disk.why.toStdString();
    const QString clip = testenv::makeClip("long.mp4", 8.0, "320x240", "25", 2);
    const RenderRun r = render({"--jobs", "1", "--out-dir", disk.path, clip});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains("encoding failed")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("decoding failed")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("No space left on device")) << qPrintable(r.err);
    EXPECT_EQ(QDir(disk.path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST(RenderCli, ProgressBarOnlyOnATerminalAndNotWhenQuiet)
{
    const QString clip = testenv::makeClip("bar.mp4", 2.0, "160x120", "25", 0);
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    const QString folder = testenv::freshFolder("bar");
    // script(1) runs the program on a pseudo-terminal and copies what it shows.
    auto onTerminal = [&](const QString &extra) {
        const QString command = QStringLiteral("'%1' %2 --overwrite --out-dir '%3' '%4'").arg(renderBinary(), extra, folder, clip);
        return testenv::runProgram(script, {"-qec", command, "/dev/null"});
    };
    const QString shown = onTerminal(QString());
    EXPECT_TRUE(shown.contains(QRegularExpression("\rbar\\.mp4 \\[#+\\] 100% 50/50 frames [0-9.]+ fps 0:00 left")))
        << qPrintable(shown);
    EXPECT_TRUE(shown.contains("bar.mp4: 50 frames in")) << qPrintable(shown);
    EXPECT_EQ(onTerminal("--quiet"), QString());
}

TEST(RenderCli, RotatedSourceComesOutUprightLikeItsFramesWithItsPixelShape)
{
    // Wide pixels (4:3), and a file that asks to be shown turned a quarter.
    const QString folder = testenv::freshFolder("rot");
    const QString plain = folder + "/plain.mp4", rotated = folder + "/rotated.mp4";
    int status = 0;
    testenv::runProgram(testenv::ffmpeg(), {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                            "testsrc2=size=160x120:rate=10:duration=1", "-vf", "setsar=4/3", "-c:v",
                                            "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", plain}, &status);
    ASSERT_EQ(status, 0);
    testenv::runProgram(testenv::ffmpeg(), {"-nostdin", "-v", "error", "-i", plain, "-c", "copy", "-metadata:s:v:0",
                                            "rotate=90", rotated}, &status);
    ASSERT_EQ(status, 0);
    const RenderRun r = render({"--crf", "10", "--out-dir", folder + "/out", rotated});
    ASSERT_EQ(r.status, 0) << qPrintable(r.err);
    const QString out = folder + "/out/rotated.mp4";
    const QString v = testenv::probeEntries(out, "stream=width,height,sample_aspect_ratio", "v:0");
    EXPECT_EQ(entry(v, "width"), 120);
    EXPECT_EQ(entry(v, "height"), 160);
    EXPECT_TRUE(v.contains("sample_aspect_ratio=3:4")) << qPrintable(v);
    // Upright as ffmpeg shows the source, with the cartoon defaults. Their
    // strong colours lose a little more to 4:2:0 than a grey look does; the
    // picture turned the wrong way differs by far more than 100.
    EXPECT_LT(testenv::meanAbsoluteDifference(frameAt(out, 4), frameEffectChain(frameAt(rotated, 4), NodeImageInformation())),
              5.0);
}

TEST(RenderCli, InformationOptionsPrintAndSucceed)
{
    struct Case { QStringList args; QString starts; int lines; };
    const QList<Case> cases = {
        {{"--version"}, "mirlonda-render " MIRLONDA_VERSION "\n", 1},
        {{"--list-presets"}, " 1  cartoon", 24},
        {{"--help"}, "Usage: mirlonda-render [OPTION]... INPUT...", -1},
    };
    for (const Case &c : cases) {
        const RenderRun r = render(c.args);
        EXPECT_EQ(r.status, 0) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(r.out.startsWith(c.starts)) << qPrintable(r.out);
        if (c.lines > 0) {
            EXPECT_EQ(r.out.count('\n'), c.lines) << qPrintable(r.out);
        }
        EXPECT_EQ(r.err, QString());
    }
    // Every setting --set takes is listed in the help.
    const QString help = render({"--help"}).out;
    for (const char *field : {"u_Type", "f_kuwahara_Radius", "b_Vignetting", "f_Light"})
        EXPECT_TRUE(help.contains(QString("  %1 ").arg(field))) << field;
}

TEST(RenderCli, LongAndNonUtf8NamesConvertAndAPipeIsRefusedAtOnce)
{
    const QString clip = testenv::makeClip("named.mp4", 1, "160x120", "25", 2);
    const QString folder = testenv::freshFolder("names");
    const QString longName = QString(246, 'n') + ".mov"; // 250 bytes
    ASSERT_TRUE(QFile::copy(clip, folder + "/" + longName));
    RenderRun r = render({"-q", folder + "/" + longName});
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_EQ(filesIn(folder), (QStringList{QString(246, 'n') + ".mov", QString(246, 'n') + ".mp4"}));
    QFile::remove(folder + "/" + longName);
    QFile::remove(folder + "/" + QString(246, 'n') + ".mp4");

    // The arguments' bytes as a shell passes them: Qt's own decoding of argv
    // would lose the two bytes that are not UTF-8.
    const QByteArray raw = QFile::encodeName(folder) + "/caf\xe9 \xff.mov";
    ASSERT_TRUE(QFile::copy(clip, folder + "/staging.mov"));
    ASSERT_EQ(::rename(QFile::encodeName(folder + "/staging.mov").constData(), raw.constData()), 0);
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    // Under the C locale, as scripts and services often run.
    p.start("env", {"LC_ALL=C", "bash", "-c", "exec \"$0\" -q \"$(printf '%s/caf\\351 \\377.mov' \"$1\")\"",
                    renderBinary(), folder});
    ASSERT_TRUE(p.waitForFinished(300000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The result lies beside the source, named from the very same bytes.
    const QByteArray result = QFile::encodeName(folder) + "/caf\xe9 \xff.mp4";
    EXPECT_EQ(::access(result.constData(), F_OK), 0) << "no " << result.constData();
    const QString probe = folder + "/probe.mp4";
    ASSERT_EQ(::symlink(result.constData(), QFile::encodeName(probe).constData()), 0);
    EXPECT_NEAR(entry(testenv::probeEntries(probe, "stream=nb_frames", "v"), "nb_frames"), 25, 1);
    QFile::remove(probe);
    ::unlink(raw.constData()); // Qt lists no such name, so it could not remove it
    ::unlink(result.constData());

    const QString fifo = folder + "/pipe.mp4";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    r = render({"--out-dir", folder + "/out", fifo});
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("pipe.mp4: not a regular file (a named pipe)")) << qPrintable(r.err);
    EXPECT_FALSE(QFileInfo::exists(folder + "/out"));
}

TEST(RenderCli, TwoInputsOfOneNameSayHowToConvertTheSecond)
{
    const QString mp4 = testenv::makeClip("same.mp4", 0.5, "160x120", "10", 0);
    const QString mkv = testenv::makeClip("same.mkv", 0.5, "160x120", "10", 0);
    const QString folder = testenv::freshFolder("samename");
    const RenderRun r = render({"--quiet", "--out-dir", folder, mp4, mkv});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(mkv + ": another input is already written to")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("on its own with -o")) << qPrintable(r.err);
    EXPECT_EQ(filesIn(folder), QStringList{"same.mp4"});
}

TEST(RenderCli, TheEncoderPresetReachesTheEncoder)
{
    // x264 writes its options into the stream: "subme=0" only at ultrafast,
    // "subme=10" only at veryslow.
    const QString clip = testenv::makeClip("preset.mp4", 0.5, "160x120", "10", 0);
    const QString folder = testenv::freshFolder("encpreset");
    const struct { const char *preset; const char *option; } cases[] = {{"ultrafast", "subme=0 "}, {"veryslow", "subme=10 "}};
    for (const auto &c : cases) {
        const QString out = folder + "/" + c.preset + ".mp4";
        const RenderRun r = render({"--quiet", "--encoder-preset", c.preset, "-o", out, clip});
        ASSERT_EQ(r.status, 0) << c.preset << ": " << qPrintable(r.err);
        EXPECT_TRUE(readFile(out).contains(c.option)) << c.preset;
    }
}
