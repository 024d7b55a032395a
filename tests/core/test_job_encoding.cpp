// What the desktop job and the stream share when they write a result: the
// encoder settings, the private folder the result is written in, and the
// safe form of every path handed to the tool.
#include "effects/EffectWorkers.h"
#include "base/PrivateFolder.h"
#include "job/ConversionEngine.h"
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

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <sys/file.h>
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
    // The desktop job encodes its MP4 with its own measured preset.
    EXPECT_EQ(conversion::Job().encoder.preset, "faster");
    EXPECT_EQ(conversion::Job().encoder.references, 1);
    EXPECT_EQ(conversion::Job().encoder.crf, defaults.crf);

    // Step 7 keeps its own "-qscale 0" and appends the shared part; step 8
    // uses the very same encoder settings.
    encoding::EncoderSettings slower;
    slower.preset = QStringLiteral("slow");
    slower.crf = 20;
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
    ASSERT_TRUE(result.seekable());
    const QFileInfo made(result.folder());
    EXPECT_EQ(made.path(), folder);
    EXPECT_TRUE(made.fileName().startsWith(QStringLiteral(".mirlonda-%1-").arg(::getpid()))) << qPrintable(made.fileName());
    EXPECT_EQ(modeOf(result.folder()), 0700);
    // The tool writes through the folder's descriptor, whatever its name.
    EXPECT_TRUE(result.path().startsWith("/proc/self/fd/")) << qPrintable(result.path());
    EXPECT_EQ(QFileInfo(QFileInfo(result.path()).path()).canonicalFilePath(), result.folder());

    // A link planted at the final name while the tool writes: nothing is
    // renamed over it, nothing is written through it.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(final).constData()), 0);
    ASSERT_TRUE(writeFile(result.path(), "result"));
    EXPECT_EQ(result.commit(true, &why), MoveResult::Failed);
    EXPECT_TRUE(why.contains("symbolic link")) << qPrintable(why);
    EXPECT_TRUE(QFileInfo(final).isSymLink());
    EXPECT_EQ(readFile(victim), QByteArray("precious"));
    EXPECT_TRUE(hiddenEntries(folder).isEmpty());
    // Made with the link already there: refused at once.
    EXPECT_FALSE(result.create(final, &why));
    EXPECT_TRUE(why.contains("is a symbolic link")) << qPrintable(why);
    ASSERT_TRUE(QFile::remove(final));

    // A complete result takes the name; without replacing, an earlier file
    // of that name is kept; a discarded result leaves nothing.
    ASSERT_TRUE(result.create(final, &why));
    ASSERT_TRUE(writeFile(result.path(), "result"));
    ASSERT_EQ(result.commit(true, &why), MoveResult::Moved) << qPrintable(why);
    EXPECT_EQ(readFile(final), QByteArray("result"));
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

// The private folder renamed away and its name given to a link to the
// user's documents while the tool writes: the result still lands under its
// final name, and the documents are untouched, also when the result is
// discarded.
TEST(JobEncoding, APrivateFolderSwappedForALinkRedirectsNothing)
{
    const QString folder = testenv::freshFolder("swapped");
    const QString documents = testenv::freshFolder("documents");
    ASSERT_TRUE(writeFile(documents + "/letter.txt", "dear"));
    ASSERT_TRUE(writeFile(documents + "/result.mp4", "not a video"));
    for (bool keep : {true, false}) {
        encoding::PrivateResult result;
        QString why;
        ASSERT_TRUE(result.create(folder + "/clip.mp4", &why)) << qPrintable(why);
        const QString made = result.folder();
        ASSERT_TRUE(QFile::rename(made, made + "-moved"));
        ASSERT_TRUE(QFile::link(documents, made));
        ASSERT_TRUE(writeFile(result.path(), "result"));
        if (keep) {
            ASSERT_EQ(result.commit(true, &why), MoveResult::Moved) << qPrintable(why);
            EXPECT_EQ(readFile(folder + "/clip.mp4"), QByteArray("result"));
        } else {
            result.discard();
        }
        EXPECT_EQ(filesIn(documents), (QStringList{"letter.txt", "result.mp4"}));
        EXPECT_EQ(readFile(documents + "/result.mp4"), QByteArray("not a video"));
        EXPECT_EQ(readFile(documents + "/letter.txt"), QByteArray("dear"));
        EXPECT_TRUE(QFileInfo(made).isSymLink());
        // The moved folder is left empty where it was put.
        EXPECT_TRUE(QDir(made + "-moved").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        QFile::remove(made);
        QDir().rmdir(made + "-moved");
    }
}

// A character device and a named pipe are written into, never replaced;
// the stream into them is a fragmented MP4 (no seeking back). Everything
// else that is not a file is refused before anything runs.
TEST(JobEncoding, DevicesAndPipesAreWrittenIntoAndOtherKindsRefused)
{
    const QString clip = testenv::makeClip("into-device.mp4", 0.4, "160x120", "10", 0);
    const QString folder = testenv::freshFolder("devices");
    StreamRenderJob job;
    job.ffmpegPath = testenv::ffmpeg();
    job.inputPath = clip;
    job.width = 160;
    job.height = 120;
    job.fps = 10;
    job.jobs = 1;

    const QString null = folder + "/null";
    if (::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        for (const QString &out : {null, folder + "/null-link"}) {
            if (out != null) {
                ASSERT_TRUE(QFile::link(null, out));
            }
            job.outputPath = out;
            const StreamRenderResult r = streamRender(job);
            EXPECT_TRUE(r.ok) << qPrintable(r.error);
            EXPECT_EQ(r.frames, 4);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(null).constData(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
        }
    } else {
        std::printf("mknod refused here (%s): the device case is skipped\n", std::strerror(errno));
    }

    const QString fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray streamed;
    std::thread reader([&] {
        QFile f(fifo);
        if (f.open(QIODevice::ReadOnly))
            streamed = f.readAll();
    });
    job.outputPath = fifo;
    const StreamRenderResult r = streamRender(job);
    reader.join();
    EXPECT_TRUE(r.ok) << qPrintable(r.error);
    ASSERT_TRUE(writeFile(folder + "/streamed.mp4", streamed));
    const QString counted = testenv::runProgram(
        testenv::ffprobe(), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                             "stream=nb_read_frames", "-of", "default=nw=1", folder + "/streamed.mp4"});
    EXPECT_EQ(entry(counted, "nb_read_frames"), 4) << qPrintable(counted);
    EXPECT_TRUE(streamed.contains("moof")) << "a fragmented MP4";
    EXPECT_EQ(files::entryKindAt(fifo), files::EntryKind::Fifo);

    // Only a file for the desktop job; a stream may also go into a device.
    EXPECT_TRUE(encoding::outputRefusal(fifo, encoding::OutputTargets::DevicesToo).isEmpty());
    EXPECT_EQ(encoding::outputRefusal(fifo, encoding::OutputTargets::FilesOnly), "is a named pipe, not a file");
    EXPECT_TRUE(encoding::outputRefusal(folder, encoding::OutputTargets::DevicesToo).startsWith("is a folder"));
    ASSERT_TRUE(QFile::link(folder + "/streamed.mp4", folder + "/to-file.mp4"));
    EXPECT_TRUE(encoding::outputRefusal(folder + "/to-file.mp4", encoding::OutputTargets::DevicesToo)
                    .startsWith("is a symbolic link (to a file)"));
    // The stream's MP4 into a device or pipe is fragmented, whatever format value it was given.
    const QStringList intoPipe = encodeArguments(job, "/proc/self/fd/9", false);
    EXPECT_TRUE(intoPipe.at(intoPipe.indexOf("-movflags") + 1).startsWith("frag_keyframe")) << qPrintable(intoPipe.join(' '));
    const QStringList intoFile = encodeArguments(job, "/proc/self/fd/9/result.mp4", true);
    EXPECT_EQ(intoFile.at(intoFile.indexOf("-movflags") + 1), "+faststart");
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
// next one in the same folder; those of a live process, of a run on
// another host or in another container whose lock is held, of another
// user, and anything else that merely looks like one stay.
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
    files::Owner here = files::thisProcess();
    files::Owner elsewhere = here;
    elsewhere.host = "another-host";
    std::vector<int> locks; // records held locked, as a live maker holds them
    const auto make = [&](const QString &name, files::Owner owner, qint64 pid, bool locked) {
        const QString at = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(at));
        EXPECT_TRUE(writeFile(at + "/result.mp4", "unfinished"));
        if (pid <= 0)
            return;
        owner.pid = pid;
        EXPECT_TRUE(writeFile(at + "/" + files::PrivateFolder::kRecordName, owner.text()));
        if (locked) {
            const int fd = ::open(QFile::encodeName(at + "/" + files::PrivateFolder::kRecordName).constData(), O_RDONLY);
            EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
            locks.push_back(fd);
        }
    };
    const QString stale = QStringLiteral(".mirlonda-%1-abc123").arg(dead);
    const QString live = QStringLiteral(".mirlonda-%1-def456").arg(::getppid());
    const QString notOurs = QStringLiteral(".mirlonda-%1-ghi789").arg(dead);
    const QString remoteLive = QStringLiteral(".mirlonda-%1-rem001").arg(dead);
    const QString remoteGone = QStringLiteral(".mirlonda-%1-rem002").arg(dead);
    const QString noRecord = QStringLiteral(".mirlonda-%1-old000").arg(dead);
    make(stale, here, dead, false);
    make(live, here, ::getppid(), true);
    make(notOurs, here, dead, false);
    make(remoteLive, elsewhere, dead, true);
    make(remoteGone, elsewhere, dead, false);
    make(noRecord, here, 0, false);
    ASSERT_EQ(::chown(QFile::encodeName(folder + QLatin1Char('/') + notOurs).constData(), ::getuid() + 1, ::getgid()) == 0,
              ::getuid() == 0); // only root can give a folder away
    const QString target = testenv::freshFolder(QStringLiteral("stale-target"));
    ASSERT_TRUE(writeFile(target + "/" + files::PrivateFolder::kRecordName, files::Owner{here.host, here.bootId, here.pidNamespace, dead}.text()));
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/.mirlonda-%1-lnk000").arg(dead)));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/.mirlonda-%1-file00").arg(dead), "a file"));

    encoding::PrivateResult result;
    QString why;
    ASSERT_TRUE(result.create(folder + QStringLiteral("/clip.mp4"), &why)) << why.toStdString();
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    left.removeAll(QFileInfo(result.folder()).fileName());
    QStringList expected = {live, remoteLive, noRecord, QStringLiteral(".mirlonda-%1-lnk000").arg(dead),
                            QStringLiteral(".mirlonda-%1-file00").arg(dead)};
    if (::getuid() == 0)
        expected << notOurs; // another user's folder stays
    const files::Descriptor folderFd = files::openFolder(folder);
    if (!files::lockingIsShared(folderFd.get()))
        expected << remoteGone; // an unlocked record proves nothing here
    expected.sort();
    left.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFileInfo::exists(target + "/" + files::PrivateFolder::kRecordName)); // nothing is removed through a link
    for (int fd : locks)
        ::close(fd);
}

// The rule itself, for every combination a sweep can meet.
TEST(JobEncoding, AFolderIsStaleOnlyWhenItsMakerIsProvablyGone)
{
    const files::Owner ours{"here", "boot-1", "pid:[1]", 100};
    const auto owner = [&](QByteArray host, QByteArray boot, QByteArray ns) { return files::Owner{host, boot, ns, 42}; };
    struct Case { const char *what; files::Owner owner; bool pidExists, lockFree, lockingShared, stale; };
    const Case cases[] = {
        {"ours, process gone", owner("here", "boot-1", "pid:[1]"), false, false, false, true},
        {"ours, process alive", owner("here", "boot-1", "pid:[1]"), true, false, true, false},
        {"ours, its number taken by another process, unlocked", owner("here", "boot-1", "pid:[1]"), true, true, true, true},
        {"ours, its number taken, unlocked on a network share", owner("here", "boot-1", "pid:[1]"), true, true, false, false},
        {"another container, locked", owner("here", "boot-1", "pid:[2]"), false, false, true, false},
        {"another container, unlocked on a local disk", owner("here", "boot-1", "pid:[2]"), false, true, true, true},
        {"another host, unlocked on a network share", owner("there", "boot-9", "pid:[1]"), false, true, false, false},
        {"an earlier boot, unlocked on a network share", owner("here", "boot-0", "pid:[1]"), false, true, false, false},
        {"another host, locked on a local disk", owner("there", "boot-9", "pid:[1]"), false, false, true, false},
        {"no record", files::Owner{}, false, true, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(files::isStale({c.owner, c.pidExists, c.lockFree, c.lockingShared}, ours), c.stale) << c.what;
    EXPECT_EQ(files::Owner::parse(ours.text()), ours);
}

TEST(JobEncoding, EachLookHasItsEncoderTuningUnderTheAskedPresetAndCrf)
{
    // The flat looks get the variance quantizer without psychovisual
    // tuning, joined with a bounded lookahead into one option; the sketch none.
    encoding::EncoderSettings asked;
    asked.preset = QStringLiteral("slow");
    asked.crf = 20;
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

// The stream's encoder: one frame thread per CPU of the task, one reference
// frame and the diamond search with the default preset, the look's tuning;
// what is asked for is kept, and big frames stay bounded.
TEST(JobEncoding, TheStreamEncoderHasAThreadPerCpuAndOneReferenceFrame)
{
    using encoding::forStream;
    const encoding::EncoderSettings plain;
    const encoding::EncoderSettings cartoon = forStream(plain, EffectCartoon, 1280, 720, 8);
    EXPECT_EQ(cartoon.threads, 8);
    EXPECT_EQ(cartoon.references, 1);
    QStringList args = encoding::videoEncoderArguments(cartoon);
    EXPECT_EQ(args.at(args.indexOf("-threads") + 1), "8");
    EXPECT_EQ(args.at(args.indexOf("-x264-params") + 1), "aq-mode=2:psy=0:ref=1:me=dia");
    args = encoding::videoEncoderArguments(forStream(plain, EffectSketch, 1280, 720, 2));
    EXPECT_EQ(args.at(args.indexOf("-threads") + 1), "2");
    EXPECT_EQ(args.at(args.indexOf("-x264-params") + 1), "ref=1:me=dia");

    encoding::EncoderSettings asked;
    asked.preset = QStringLiteral("slow"); // its own references
    EXPECT_EQ(forStream(asked, EffectCartoon, 1280, 720, 8).references, 0);
    EXPECT_TRUE(forStream(asked, EffectCartoon, 1280, 720, 8).motionSearch.isEmpty());
    asked.preset = QString::fromLatin1(encoding::kDefaultPreset);
    asked.threads = 3;
    asked.references = 4;
    asked.motionSearch = QStringLiteral("umh");
    const encoding::EncoderSettings kept = forStream(asked, EffectToon, 1280, 720, 8);
    EXPECT_EQ(kept.threads, 3);
    EXPECT_EQ(kept.references, 4);
    EXPECT_EQ(kept.motionSearch, "umh");
    const encoding::EncoderSettings uhd = forStream(plain, EffectCartoon, 3840, 2160, 16);
    EXPECT_EQ(uhd.threads, 8);
    EXPECT_EQ(uhd.lookahead, 10);

    // The render's and the farm's encoder is this one.
    StreamRenderJob job;
    job.width = 320;
    job.height = 240;
    job.fps = 25;
    job.threads = 3;
    job.settings.setU_Type(EffectCartoon);
    const QStringList stream = encodeArguments(job, "/o/t.mp4");
    EXPECT_EQ(stream.at(stream.indexOf("-threads") + 1), "3");
    EXPECT_EQ(stream.at(stream.indexOf("-x264-params") + 1), "aq-mode=2:psy=0:ref=1:me=dia");
}
