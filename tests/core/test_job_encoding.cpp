// What the desktop job and the stream share when they write a result: the
// encoder settings, the private folder the result is written in, and the
// safe form of every path handed to the tool.
#include "effects/EffectWorkers.h"
#include "job/ConversionJob.h"
#include "job/Encoding.h"
#include "job/StreamRender.h"
#include "tests/core/render_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rendertest;

namespace {

QStringList hiddenEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

int modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

TEST(JobEncoding, TheStepsAndTheStreamShareOneEncoderWithTheMeasuredDefault)
{
    const encoding::EncoderSettings defaults;
    const QStringList shared = encoding::videoEncoderArguments(defaults);
    EXPECT_EQ(shared, (QStringList{"-c:v", "libx264", "-preset", "fast", "-crf", "23", "-pix_fmt", "yuv420p"}));

    // Step 7 keeps its own "-qscale 0" and appends the shared part; step 8
    // uses the very same encoder settings.
    const encoding::EncoderSettings slower{QStringLiteral("slow"), 20};
    const QStringList encode = conversion::encodeMp4Arguments("/w/output.avi", "/o/r.mp4", true, slower);
    const QStringList cut = conversion::cutArguments("/w/output.mp4", "00:00:01.000", "00:00:02.000", "/o/r.mp4", true, slower);
    EXPECT_EQ(encode.mid(0, 4), (QStringList{"-i", "/w/output.avi", "-qscale", "0"}));
    for (const QStringList &args : {encode, cut}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const qsizetype at = args.indexOf("-c:v");
        ASSERT_GE(at, 0);
        EXPECT_EQ(args.mid(at, shared.size()), encoding::videoEncoderArguments(slower));
        EXPECT_EQ(args.mid(at + shared.size(), 4), (QStringList{"-c:a", "aac", "-b:a", "192k"}));
        EXPECT_EQ(args.at(args.indexOf("-vf") + 1), encoding::evenPaddingFilter());
    }
    StreamRenderJob job;
    job.width = 320;
    job.height = 240;
    job.fps = 25;
    job.encoder = slower;
    const QStringList stream = encodeArguments(job, "/o/t.mp4");
    EXPECT_EQ(stream.mid(stream.indexOf("-c:v"), shared.size()), encoding::videoEncoderArguments(slower));

    EXPECT_EQ(encoding::frameRateText(31.5f, encoding::RateForm::Printf), "31.500000");
    EXPECT_EQ(encoding::frameRateText(30000.0f / 1001.0f), "30000/1001");
    EXPECT_EQ(encoding::evenPaddingFilter(640, 360), QString());
}

TEST(JobEncoding, AResultIsWrittenInAPrivateFolderAndNeverThroughALink)
{
    const QString folder = testenv::freshFolder("private");
    const QString final = folder + "/clip.mp4";
    const QString victim = testenv::freshFolder("victim") + "/precious.txt";
    ASSERT_TRUE(writeFile(victim, "precious"));

    encoding::PrivateResult result;
    QString why;
    ASSERT_TRUE(result.create(final, &why)) << qPrintable(why);
    const QFileInfo made(result.folder());
    EXPECT_EQ(made.path(), folder);
    EXPECT_TRUE(made.fileName().startsWith(QStringLiteral(".mirlonda-%1-").arg(::getpid()))) << qPrintable(made.fileName());
    EXPECT_EQ(modeOf(result.folder()), 0700);
    EXPECT_EQ(QFileInfo(result.path()).path(), result.folder());
    EXPECT_LT(QFileInfo(result.path()).fileName().size(), 16); // short, whatever the final name

    // The old race: a link planted at the final name. The result replaces
    // the link itself; nothing is written through it.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(final).constData()), 0);
    ASSERT_TRUE(writeFile(result.path(), "result"));
    ASSERT_EQ(result.commit(true, &why), MoveResult::Moved) << qPrintable(why);
    EXPECT_FALSE(QFileInfo(final).isSymLink());
    EXPECT_EQ(readFile(final), QByteArray("result"));
    EXPECT_EQ(readFile(victim), QByteArray("precious"));
    EXPECT_TRUE(hiddenEntries(folder).isEmpty());

    // Without replacing, an earlier file of that name is kept; a discarded
    // result leaves nothing.
    ASSERT_TRUE(result.create(final, &why));
    ASSERT_TRUE(writeFile(result.path(), "second"));
    EXPECT_EQ(result.commit(false, &why), MoveResult::AlreadyExists);
    EXPECT_EQ(readFile(final), QByteArray("result"));
    ASSERT_TRUE(result.create(final, &why));
    ASSERT_TRUE(writeFile(result.path(), "third"));
    result.discard();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"clip.mp4"});

    // A folder that cannot be written says why.
    EXPECT_FALSE(result.create("/proc/no-such-folder/x.mp4", &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(JobEncoding, TheStreamWritesOnlyInsideItsPrivateFolder)
{
    const QString clip = testenv::makeClip("private-stream.mp4", 1.0, "320x240", "25", 0);
    const QString folder = testenv::freshFolder("private-stream");
    const QString victim = testenv::freshFolder("victim2") + "/precious.txt";
    ASSERT_TRUE(writeFile(victim, "precious"));
    const QString out = folder + "/out.mp4";
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(out).constData()), 0);

    StreamRenderJob job;
    job.ffmpegPath = testenv::ffmpeg();
    job.inputPath = clip;
    job.outputPath = out;
    job.width = 320;
    job.height = 240;
    job.fps = 25;
    job.jobs = 1;
    job.overwrite = true;
    QStringList seen; // the output folder's hidden entries while the tool writes
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            for (const QString &name : hiddenEntries(folder)) {
                // An entry listed just before the run removed it has no mode any more.
                if (const int mode = modeOf(folder + '/' + name); mode >= 0)
                    seen << QStringLiteral("%1 %2").arg(name).arg(mode, 0, 8);
            }
            ::usleep(1000);
        }
    });
    const StreamRenderResult r = streamRender(job);
    done = true;
    watcher.join();
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    ASSERT_FALSE(seen.isEmpty());
    for (const QString &entry : seen)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.mirlonda-%1-\\w{6} 700$").arg(::getpid())).match(entry).hasMatch())
            << qPrintable(entry);
    EXPECT_EQ(readFile(victim), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(out).isSymLink());
    EXPECT_EQ(entry(testenv::probeEntries(out, "stream=nb_frames", "v:0"), "nb_frames"), 25);
    EXPECT_TRUE(hiddenEntries(folder).isEmpty());
}

TEST(JobEncoding, NamesThatLookLikeToolAddressesReachTheToolAsFiles)
{
    // Each is a real file in the current folder; a decoy that the tool
    // would read instead has another size.
    const QString folder = testenv::freshFolder("addresses");
    const QString clip = testenv::makeClip("address.mp4", 0.4, "160x120", "10", 0);
    const QString decoy = testenv::makeClip("decoy.mp4", 0.4, "320x240", "10", 0);
    const QStringList names = {"file:b.mp4", "concat:a.mp4|b.mp4", "pipe:0", "-", "subfile,,start,0,end,0,,:b.mp4"};
    for (const char *decoyName : {"b.mp4", "a.mp4"})
        ASSERT_TRUE(QFile::copy(decoy, folder + QLatin1Char('/') + QLatin1String(decoyName)));
    for (const QString &name : names)
        ASSERT_TRUE(QFile::copy(clip, folder + '/' + name)) << qPrintable(name);

    // The argument builders give absolute paths.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(toolPathArgument(name), folder + '/' + name);
        EXPECT_EQ(conversion::extractSoundArguments(name, "w").at(1), folder + '/' + name);
        StreamRenderJob job;
        job.inputPath = name;
        job.width = 160, job.height = 120, job.fps = 10, job.hasAudio = true;
        const QStringList dec = decodeArguments(job);
        EXPECT_EQ(dec.at(dec.indexOf("-i") + 1), folder + '/' + name);
        const QStringList enc = encodeArguments(job, name);
        EXPECT_EQ(enc.at(enc.lastIndexOf("-i") + 1), folder + '/' + name);
        EXPECT_EQ(enc.last(), folder + '/' + name);
    }
    QDir::setCurrent(saved);

    // mirlonda-render, given the names as they are, converts those files.
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QProcess p;
        p.setWorkingDirectory(folder);
        p.setStandardInputFile(QProcess::nullDevice());
        const QString out = folder + "/out.mp4";
        QFile::remove(out);
        p.start(QStringLiteral(MIRLONDA_BINARY_DIR "/mirlonda-render"), {"--quiet", "-o", "out.mp4", "--", name});
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QString v = testenv::probeEntries(out, "stream=width,nb_frames", "v:0");
        EXPECT_EQ(entry(v, "width"), 160) << qPrintable(v);
        EXPECT_EQ(entry(v, "nb_frames"), 4) << qPrintable(v);
    }
}

// Whole frames side by side as far as the byte budget of the frames in
// flight allows, the CPUs left over splitting each frame; the encoder's
// threads and lookahead bounded only where its frames are big.
TEST(JobEncoding, TheStreamSharesItsCpusAndMemoryAmongTheFrames)
{
    struct Case {
        int w, h, cpus, asked;
        int workers, threads;
    };
    for (const Case c : {Case{1920, 1080, 16, 0, 8, 2}, Case{1920, 1080, 4, 0, 4, 1}, Case{1920, 1080, 2, 0, 2, 1},
                         Case{3840, 2160, 16, 0, 2, 8}, Case{3840, 2160, 16, 4, 4, 4}, Case{7680, 4320, 16, 0, 1, 16},
                         Case{320, 240, 1, 0, 1, 1}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2 on %3 CPUs").arg(c.w).arg(c.h).arg(c.cpus).toStdString());
        const StreamBudget b = streamBudget(c.w, c.h, c.cpus, c.asked);
        EXPECT_EQ(b.workers, c.workers);
        EXPECT_EQ(b.threadsPerFrame, c.threads);
        EXPECT_GE(b.queueFrames, b.workers + 2);
        if (!c.asked && b.workers > 1) {
            EXPECT_LE(std::int64_t(c.w) * c.h * kEffectBytesPerPixel * b.workers, kFramesInFlightBytes);
        }
    }

    using encoding::boundedForFrame;
    const encoding::EncoderSettings plain;
    const encoding::EncoderSettings hd = boundedForFrame(plain, 1920, 1080, 16);
    EXPECT_EQ(hd.threads, 0);
    EXPECT_EQ(hd.lookahead, 0);
    EXPECT_EQ(encoding::videoEncoderArguments(hd), encoding::videoEncoderArguments(plain));
    const encoding::EncoderSettings uhd = boundedForFrame(plain, 3840, 2160, 16);
    EXPECT_EQ(uhd.threads, 8);
    EXPECT_EQ(uhd.lookahead, 10);
    const QStringList args = encoding::videoEncoderArguments(uhd);
    EXPECT_EQ(args.at(args.indexOf("-threads") + 1), "8");
    EXPECT_EQ(args.at(args.indexOf("-x264-params") + 1), "rc-lookahead=10");
    EXPECT_EQ(encoding::boundedDecoderThreads(1920, 1080, 16), 0);
    EXPECT_EQ(encoding::boundedDecoderThreads(3840, 2160, 16), 8);
    EXPECT_EQ(encoding::boundedDecoderThreads(3840, 2160, 4), 0);
    // Few CPUs give x264 fewer threads than the bound anyway.
    EXPECT_EQ(boundedForFrame(plain, 3840, 2160, 4).threads, 0);
    EXPECT_EQ(boundedForFrame(plain, 7680, 4320, 16).threads, 2);

    // The default follows the CPUs of the calling thread's affinity.
    cpu_set_t before, two;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
    EXPECT_EQ(defaultWorkerCount(), std::min(2, CPU_COUNT(&before)));
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
}

TEST(JobEncoding, TheThreadBudgetFollowsTheCpusTheProcessMayUse)
{
    // The quota of a control group, rounded up, lowers the affinity.
    EXPECT_EQ(effects::cpusAllowed(16, {"max 100000\n"}), 16);
    EXPECT_EQ(effects::cpusAllowed(16, {"150000 100000\n"}), 2);
    EXPECT_EQ(effects::cpusAllowed(16, {"max 100000\n", "400000 100000\n"}), 4);
    EXPECT_EQ(effects::cpusAllowed(2, {"800000 100000\n"}), 2);
    EXPECT_EQ(effects::cpusAllowed(4, {"50000 100000\n"}), 1);
    EXPECT_EQ(effects::cpusAllowed(4, {"garbage"}), 4);

    // This thread moved to one CPU sees a budget of one; a ThreadBudget
    // lowers it for this thread only.
    cpu_set_t before, one;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    const int all = effects::availableCpus();
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(effects::availableCpus(), 1);
    EXPECT_EQ(effects::effectThreadCount(), 1);
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(effects::availableCpus(), all);
    {
        const effects::ThreadBudget budget(1);
        EXPECT_EQ(effects::effectThreadCount(), 1);
        int seen = 0;
        std::thread other([&] { seen = effects::effectThreadCount(); });
        other.join();
        EXPECT_EQ(seen, all);
    }
    EXPECT_EQ(effects::effectThreadCount(), all);
}

// Private result folders left by a run that was killed are removed by the
// next one in the same folder; those of a live process, of another user,
// and anything else that merely looks like one stay.
TEST(JobEncoding, StalePrivateFoldersOfDeadRunsAreRemovedAndNothingElse)
{
    // A process id that is certainly gone: a child that ended and was reaped.
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    ended.waitForStarted();
    const qint64 dead = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    ASSERT_GT(dead, 0);

    const QString folder = testenv::freshFolder(QStringLiteral("stale"));
    const auto make = [&](const QString &name) {
        EXPECT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + name));
        QFile f(folder + QLatin1Char('/') + name + QStringLiteral("/result.mp4"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("unfinished");
    };
    const QString stale = QStringLiteral(".mirlonda-%1-abc123").arg(dead);
    const QString live = QStringLiteral(".mirlonda-%1-def456").arg(::getppid());
    const QString notOurs = QStringLiteral(".mirlonda-%1-ghi789").arg(dead + 1000000);
    make(stale);
    make(live);
    make(notOurs);
    ASSERT_EQ(::chown(QFile::encodeName(folder + QLatin1Char('/') + notOurs).constData(), ::getuid() + 1, ::getgid()) == 0,
              ::getuid() == 0); // only root can give a folder away
    const QString target = testenv::freshFolder(QStringLiteral("stale-target"));
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/.mirlonda-%1-lnk000").arg(dead)));
    make(QStringLiteral(".mirlonda-%1-toolongname").arg(dead));
    {
        QFile f(folder + QStringLiteral("/.mirlonda-%1-file00").arg(dead));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    encoding::PrivateResult result;
    QString why;
    ASSERT_TRUE(result.create(folder + QStringLiteral("/clip.mp4"), &why)) << why.toStdString();
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    left.removeAll(QFileInfo(result.folder()).fileName());
    QStringList expected = {live, QStringLiteral(".mirlonda-%1-lnk000").arg(dead),
                            QStringLiteral(".mirlonda-%1-toolongname").arg(dead),
                            QStringLiteral(".mirlonda-%1-file00").arg(dead)};
    if (::getuid() == 0)
        expected << notOurs; // another user's folder stays
    expected.sort();
    left.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFileInfo::exists(target)); // nothing is removed through a link
}

TEST(JobEncoding, EachLookHasItsEncoderTuningUnderTheAskedPresetAndCrf)
{
    // The flat looks get the variance quantizer without psychovisual
    // tuning, joined with a bounded lookahead into one option; the sketch none.
    const encoding::EncoderSettings asked{QStringLiteral("slow"), 20};
    const encoding::EncoderSettings cartoon = encoding::forLook(asked, EffectCartoon);
    EXPECT_EQ(cartoon.preset, "slow");
    EXPECT_EQ(cartoon.crf, 20);
    EXPECT_EQ(encoding::forLook(asked, EffectToon).tuning, cartoon.tuning);
    EXPECT_TRUE(encoding::forLook(asked, EffectSketch).tuning.isEmpty());
    EXPECT_EQ(encoding::videoEncoderArguments(encoding::forLook(asked, EffectSketch)),
              encoding::videoEncoderArguments(asked));
    encoding::EncoderSettings uhd = encoding::boundedForFrame(cartoon, 3840, 2160, 16);
    const QStringList args = encoding::videoEncoderArguments(uhd);
    EXPECT_EQ(args.count("-x264-params"), 1);
    EXPECT_EQ(args.at(args.indexOf("-x264-params") + 1), "aq-mode=2:psy=0:rc-lookahead=10");
    // A tuning already chosen stays.
    uhd.tuning = QStringLiteral("psy=1");
    EXPECT_EQ(encoding::forLook(uhd, EffectCartoon).tuning, "psy=1");
    // The stream encodes with the look's tuning too.
    StreamRenderJob job;
    job.width = 320;
    job.height = 240;
    job.fps = 25;
    job.settings.setU_Type(EffectToon);
    job.encoder = asked;
    const QStringList stream = encodeArguments(job, "/o/t.mp4");
    EXPECT_EQ(stream.at(stream.indexOf("-x264-params") + 1), "aq-mode=2:psy=0");
}
