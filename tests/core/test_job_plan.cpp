/*
 * Checks the plan of a conversion job: file names, the ffmpeg argument lists, the kept time range,
 * how frames are split, and the rules on paths, disk room and failed runs. Most tests feed fixed
 * values to free functions and compare the exact texts or numbers that come back, so a moved or
 * reworded ffmpeg option fails here before a real conversion meets it. Tests that need files each
 * make their own folder, so they share no state and can run in any order. The last test runs
 * ffmpeg and ffprobe, to show that the planned sampling picks the right frames.
 */
#include "job/ConversionJob.h"
#include "job/OutputFiles.h"

#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace conversion;

namespace {

// The default single byte makes the file non-empty, which matters to checks that tell an empty
// file from a written one. An existing file is truncated. ASSERT_TRUE leaves this helper and not
// the calling test, so after a failed open the test still goes on to its own checks.
void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(JobPlan, ResultIsNamedAfterTheSourceInTheChosenFolder)
{
    // Only the last suffix gives way to .mp4, so clip.final.mov keeps ".final". The leading dot of
    // .hidden starts the name and is no suffix. A folder that already ends in a slash, the root
    // included, gets no second one.
    struct Case {
        const char *folder, *source, *result;
    } cases[] = {
        {"/b", "/a/clip.final.mov", "/b/clip.final.mp4"},
        {"/b/", "/a/holiday.clip.avi", "/b/holiday.clip.mp4"},
        {"/b", "/a/clip.mp4", "/b/clip.mp4"},
        {"/b", "/a/noextension", "/b/noextension.mp4"},
        {"/", "/a/x.wmv", "/x.mp4"},
        {"/b", "/a/.hidden", "/b/.hidden.mp4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outputPath({QString::fromUtf8(c.folder), QString::fromUtf8(c.source)}), QString::fromUtf8(c.result))
            << c.source;
    EXPECT_EQ(beforeCutFile(QStringLiteral("/w")), QStringLiteral("/w/output.mp4"));
}

TEST(JobPlan, ImageSequencesCarryTheProbedRateAndThePattern)
{
    // The rate is written with six decimals, whatever the float holds: 31.5 becomes 31.500000.
    const QStringList extract = extractFramesArguments(QStringLiteral("/a/v.mov"), QStringLiteral("/w"), 31.5f);
    EXPECT_EQ(extract, (QStringList{"-i", "/a/v.mov", "-an", "-f", "image2", "-qscale:v", "2", "-r", "31.500000",
                                    "/w/output_%08d.jpg"}));
    // The rate of the filtered frames is an input option: it must stand before "-i".
    const QStringList encode = encodeFramesArguments(QStringLiteral("/w"), 29.97f);
    // Two places apart because the rate's own value stands between the option and "-i".
    ASSERT_EQ(encode.indexOf("-framerate") + 2, encode.indexOf("-i"));
    // The float nearest to 29.97 lies just below it, so six decimals read 29.969999.
    EXPECT_EQ(encode.at(1), QStringLiteral("29.969999"));
    EXPECT_EQ(encode.at(3), QStringLiteral("/w/w_output_%08d.jpg"));
    EXPECT_EQ(encode.last(), QStringLiteral("/w/outputnoaudio.avi"));
    // The colour conversion of the step may be split over threads: a global option, first.
    EXPECT_EQ(encodeFramesArguments(QStringLiteral("/w"), 29.97f, 4), QStringList({"-filter_threads", "4"}) + encode);
    // A "%" in the folder's name stays a plain character for the tool.
    EXPECT_EQ(framePattern(QStringLiteral("/home/100%d")), QStringLiteral("/home/100%%d/output_%08d.jpg"));
    // The filtered frames' pattern needs the same doubling, since ffmpeg reads "%%" in an image
    // pattern as one plain percent sign.
    EXPECT_EQ(filteredPattern(QStringLiteral("/a%b")), QStringLiteral("/a%%b/w_output_%08d.jpg"));
}

TEST(JobPlan, TheFilteredFramesAreCutIntoConsecutivePartsOnePerPairOfCpus)
{
    // These cases fix both limits on the split. Eight CPUs allow four parts and fifteen allow
    // eight, yet two CPUs still give two. Short clips get fewer: 50 frames on eight CPUs make 25
    // and 25, while 49 stay whole. A remainder goes to the earlier parts one frame each, so 300 in
    // eight parts is four of 38 and four of 37. No frames still gives one part, with count 0.
    struct Case {
        std::int64_t frames;
        int cpus;
        QList<std::int64_t> counts; // the parts' frame counts, in order
    } cases[] = {
        {300, 8, {75, 75, 75, 75}}, {300, 2, {150, 150}}, {301, 4, {151, 150}}, {300, 15, {38, 38, 38, 38, 37, 37, 37, 37}},
        {300, 1, {300}}, {49, 8, {49}}, {50, 8, {25, 25}}, {1, 8, {1}}, {0, 8, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames on " << c.cpus << " CPUs");
        const QList<FrameChunk> chunks = frameChunks(c.frames, c.cpus);
        QList<std::int64_t> counts;
        // Frame files are numbered from 1, so the first part must start there. With 301 frames on
        // four CPUs the second part has to start at 152.
        std::int64_t next = 1;
        for (const FrameChunk &chunk : chunks) {
            counts << chunk.count;
            EXPECT_EQ(chunk.first, next); // no frame left out or taken twice
            next += chunk.count;
        }
        EXPECT_EQ(counts, c.counts);
    }
    // The part's index counts from 0 but its file name from 1, so index 1 writes _part2. The chunk
    // {76, 75} covers frames 76 to 150.
    const QStringList part = encodeFramesChunkArguments(QStringLiteral("/a%b"), 25.0f, {76, 75}, 2,
                                                        silentVideoPart(QStringLiteral("/a%b"), 1));
    // "-start_number" belongs to the input and must stand before "-i", while "-frames:v" ends the
    // part after its own frames. The scaler flags are read out of the whole run's list, so a part
    // that scaled differently from an unsplit run would fail here. The percent sign is doubled in
    // the input pattern but not in the output name, which is no pattern.
    EXPECT_EQ(part, (QStringList{"-filter_threads", "2", "-framerate", "25.000000", "-start_number", "76", "-i",
                                 "/a%%b/w_output_%08d.jpg", "-frames:v", "75", "-qscale:v", "2", "-sws_flags",
                                 encodeFramesArguments("/a%b", 25.0f).at(7), "/a%b/outputnoaudio_part2.avi"}));
    // The list names the parts only, so no folder name has to be quoted in it.
    EXPECT_EQ(partListText(2), QByteArray("file 'outputnoaudio_part1.avi'\nfile 'outputnoaudio_part2.avi'\n"));
    // ffmpeg's concat reader looks up relative names beside the list file, so the list has to lie
    // in the same folder as the parts. Copying the stream joins them without encoding again.
    EXPECT_EQ(joinFramePartsArguments(QStringLiteral("/w")),
              (QStringList{"-f", "concat", "-i", "/w/outputnoaudio_parts.txt", "-c", "copy", "/w/outputnoaudio.avi"}));
}

TEST(JobPlan, TheMp4IsPaddedH264AndHasSoundOnlyWhenTheSourceHad)
{
    for (bool withSound : {true, false}) {
        const QStringList mp4 = encodeMp4Arguments(finalEncodeInput(QStringLiteral("/w"), withSound),
                                                   QStringLiteral("/b/.c.1.mp4"), withSound);
        const QStringList cut = cutArguments(QStringLiteral("/w/output.mp4"), QStringLiteral("00:00:25.000"),
                                             QStringLiteral("00:00:50.000"), QStringLiteral("/b/.c.1.mp4"), withSound);
        // The MP4 encode and the cut each write a final result, so both must meet the same format
        // rules.
        for (const QStringList &args : {mp4, cut}) {
            SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
            // The colour format yuv420p halves both dimensions, and libx264 refuses odd sizes for
            // it. The padding rounds each side up to an even number: 161x121 becomes 162x122.
            EXPECT_EQ(args.at(args.indexOf("-vf") + 1), QStringLiteral("pad=ceil(iw/2)*2:ceil(ih/2)*2"));
            EXPECT_EQ(args.at(args.indexOf("-c:v") + 1), QStringLiteral("libx264"));
            EXPECT_EQ(args.at(args.indexOf("-pix_fmt") + 1), QStringLiteral("yuv420p"));
            EXPECT_EQ(args.contains("-c:a"), withSound);
            EXPECT_EQ(args.last(), QStringLiteral("/b/.c.1.mp4"));
        }
        // Without sound no output.avi is planned as input; the encode reads the silent video
        // directly.
        EXPECT_EQ(mp4.at(1), withSound ? QStringLiteral("/w/output.avi") : QStringLiteral("/w/outputnoaudio.avi"));
        // Start and length are output options, after the input.
        EXPECT_GT(cut.indexOf("-ss"), cut.indexOf("-i"));
        // "-t" takes a length and not an end time: a cut from 25 s that lasts 50 s ends at 75 s.
        EXPECT_EQ(cut.at(cut.indexOf("-t") + 1), QStringLiteral("00:00:50.000"));
    }
}

TEST(JobPlan, KeptRangeFollowsTheSinglePrecisionTimecodeRule)
{
    // Duration is in whole seconds, start and end in percent of it. For 125 s from 20 to 60 the
    // start is 25 s and the length 50 s. Milliseconds are cut off, not rounded, and that shows the
    // single precision: 30 % of 7 s is 2.1, whose nearest float is just below, so the text ends in
    // .099, while 4.9 lies just above its decimal and stays .900. The segment drops the fraction
    // as well, so 0.225 s counts as 0.
    struct Row {
        std::int64_t duration;
        float start, end;
        const char *startText, *lengthText;
        std::uint64_t segment;
    } rows[] = {
        {125, 20.0f, 60.0f, "00:00:25.000", "00:00:50.000", 50},
        {90, 10.0f, 90.0f, "00:00:09.000", "00:01:12.000", 72},
        {750, 12.5f, 62.5f, "00:01:33.750", "00:06:15.000", 375},
        {7, 30.0f, 100.0f, "00:00:02.099", "00:00:04.900", 4},
        {10, 0.0f, 99.0f, "00:00:00.000", "00:00:09.899", 9},
        {45, 99.5f, 100.0f, "00:00:44.775", "00:00:00.225", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.duration);
        const KeptRange k = keptRange(r.duration, r.start, r.end);
        EXPECT_EQ(k.startText, QString::fromUtf8(r.startText));
        EXPECT_EQ(k.lengthText, QString::fromUtf8(r.lengthText));
        EXPECT_EQ(k.segmentSeconds, r.segment);
    }
    EXPECT_TRUE(isUntrimmed(0.0f, 100.0f));
    // Both ends must be at their limits; a tenth of a percent at either one already makes it a
    // cut.
    EXPECT_FALSE(isUntrimmed(0.0f, 99.9f));
    EXPECT_FALSE(isUntrimmed(0.1f, 100.0f));
}

TEST(JobPlan, AKeptRangeMustHoldAWholeFrame)
{
    // 0.225 s holds five frames at 25 fps, though its whole seconds are 0.
    EXPECT_TRUE(holdsAFrame(keptRange(45, 99.5f, 100.0f), 25.0f));
    EXPECT_TRUE(holdsAFrame(keptRange(1, 0.0f, 4.0f), 25.0f)); // exactly one frame
    // At 25 fps a frame lasts 0.04 s, so 0.01 s is a quarter of one.
    EXPECT_FALSE(holdsAFrame(keptRange(10, 99.9f, 100.0f), 25.0f)); // 0.01 s
    EXPECT_FALSE(holdsAFrame(keptRange(10, 50.0f, 50.0f), 25.0f));
    // A rate of zero gives no frame length to measure against, so even a full range holds no
    // frame.
    EXPECT_FALSE(holdsAFrame(keptRange(10, 0.0f, 100.0f), 0.0f));
}

TEST(JobPlan, FramesAreTheJpgFilesInNumberOrder)
{
    // The suffix must end the name and be in lower case, which drops OUTPUT_00000003.JPG and
    // notes.jpg.txt. The input is out of order on purpose: 10 stands before 2 and 1.
    const QStringList entries = {"output_00000010.jpg", "audio.wav", "output_00000002.jpg", "OUTPUT_00000003.JPG",
                                 "output_00000001.jpg", "notes.jpg.txt"};
    EXPECT_EQ(frameNames(entries), (QStringList{"output_00000001.jpg", "output_00000002.jpg", "output_00000010.jpg"}));
    EXPECT_EQ(filteredFrameName(QStringLiteral("output_00000042.jpg")), QStringLiteral("w_output_00000042.jpg"));
}

TEST(JobPlan, SameFileComparesFilesNotTexts)
{
    const QString dir = testenv::freshFolder(QStringLiteral("samefile"));
    const QString a = dir + QStringLiteral("/clip.mp4");
    const QString b = dir + QStringLiteral("/other.mp4");
    // Both files have to exist before the links are made, since a hard link needs an existing file
    // to point to.
    writeFile(a);
    writeFile(b);
    ASSERT_EQ(::symlink(a.toLocal8Bit().constData(), (dir + QStringLiteral("/soft.mp4")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::link(a.toLocal8Bit().constData(), (dir + QStringLiteral("/hard.mp4")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink(dir.toLocal8Bit().constData(), (dir + QStringLiteral("/linkdir")).toLocal8Bit().constData()), 0);

    EXPECT_TRUE(isSameFile(a, dir + QStringLiteral("/./clip.mp4")));
    EXPECT_TRUE(isSameFile(a, dir + QStringLiteral("/soft.mp4")));
    EXPECT_TRUE(isSameFile(a, dir + QStringLiteral("/hard.mp4")));
    EXPECT_TRUE(isSameFile(a, dir + QStringLiteral("/linkdir/clip.mp4")));
    EXPECT_FALSE(isSameFile(a, b));
    // A path with no file behind it equals nothing, so a result not yet written does not count as
    // the source.
    EXPECT_FALSE(isSameFile(a, dir + QStringLiteral("/missing.mp4")));
}

TEST(JobPlan, InsideFolderResolvesLinksAndKeepsSiblingsApart)
{
    const QString root = testenv::freshFolder(QStringLiteral("inside"));
    // The sibling made below, Mirlonda2, begins with this folder's whole name, so a plain
    // comparison of text prefixes would wrongly put it inside.
    const QString work = root + QStringLiteral("/Mirlonda");
    QDir().mkpath(work + QStringLiteral("/sub"));
    QDir().mkpath(root + QStringLiteral("/Mirlonda2"));
    ASSERT_EQ(::symlink(work.toLocal8Bit().constData(), (root + QStringLiteral("/alias")).toLocal8Bit().constData()), 0);

    EXPECT_TRUE(isInsideFolder(work, work));
    EXPECT_TRUE(isInsideFolder(work + QStringLiteral("/sub"), work));
    // The file does not exist yet, so the link must be resolved through the folder above it.
    EXPECT_TRUE(isInsideFolder(root + QStringLiteral("/alias/not-yet.mp4"), work));
    EXPECT_FALSE(isInsideFolder(root + QStringLiteral("/Mirlonda2"), work));
    EXPECT_FALSE(isInsideFolder(root, work));
}

TEST(JobPlan, RoomForEveryFrameTwice)
{
    EXPECT_EQ(estimatedFrameCount(20.0, 30.0f), 600);
    // 2.01 s at 25 fps is 50.25 frames and is rounded up, so the estimate errs towards more room.
    EXPECT_EQ(estimatedFrameCount(2.01, 25.0f), 51);
    EXPECT_EQ(estimatedFrameCount(0.0, 25.0f), 0);
    // 100000 bytes times 600 frames, counted twice for the extracted and the filtered copy, is
    // 120000000.
    EXPECT_EQ(roomNeeded(100000, 600), 120000000);
}

TEST(JobPlan, AFailedRunIsNamedWithTheToolsLastLines)
{
    const QString dir = testenv::freshFolder(QStringLiteral("runcheck"));
    // Not created yet: the checks below take this one path from missing to empty to filled, so
    // their order matters.
    const QString out = dir + QStringLiteral("/outputnoaudio.avi");

    ToolRunResult failed;
    failed.started = true;
    failed.normalExit = true;
    failed.exitCode = 1;
    failed.output = QStringLiteral("  libavcodec     59. 37.100 / 59. 37.100\n  libswscale      6.  7.100 /  6.  7.100\n"
                                   "/w/w_output_%08d.jpg: No such file or directory\n");
    // The output file is missing too, but the failed exit is what gets reported, along with the
    // folder.
    const QString message = checkToolRun(QStringLiteral("Encoding the filtered frames"), failed, out, dir);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Encoding the filtered frames failed"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("No such file or directory"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("libavcodec"))) << message.toStdString(); // the banner tells nothing
    EXPECT_TRUE(message.contains(dir));

    ToolRunResult ok;
    ok.started = ok.normalExit = true;
    ok.exitCode = 0;
    // A clean exit is not enough; the run counts as done only when its output exists and holds
    // data.
    EXPECT_TRUE(checkToolRun(QStringLiteral("x"), ok, out, dir).contains(QStringLiteral("outputnoaudio.avi was not written")));
    writeFile(out, QByteArray());
    EXPECT_TRUE(checkToolRun(QStringLiteral("x"), ok, out, dir).contains(QStringLiteral("outputnoaudio.avi is empty")));
    writeFile(out, "data");
    EXPECT_TRUE(checkToolRun(QStringLiteral("x"), ok, out, dir).isEmpty());

    // A result left at its defaults stands for a tool that never started.
    ToolRunResult notStarted;
    EXPECT_TRUE(checkToolRun(QStringLiteral("x"), notStarted, out, dir).contains(QStringLiteral("could not be started")));
}

// The room check's samples: the key frame before each time is read from
// the packets, samples that share one are decoded in one run from it, and a
// sample whose key frame lies within its own part of the clip is taken at
// the key frame.
TEST(JobPlan, RoomSamplesShareADecodingRunPerKeyFrame)
{
    // Each time is the middle of its part: 10 s in five parts of 2 s gives 1, 3, 5, 7 and 9.
    const QList<double> times = sampleTimes(10.0, 5); // 1, 3, 5, 7, 9
    // In "some parts without one" the sample at 3 s owns the part from 2 to 4 s, which holds the
    // key frame 2.5, so it moves there. The samples at 5 and 7 s share that key frame but it lies
    // outside their parts, so they keep their times and join the same run. A key frame exactly at
    // a part's start, such as 8.0, counts as inside it.
    struct Case {
        const char *what;
        QList<double> keyframes;
        QList<SampleRun> runs;
    } cases[] = {
        {"one key frame", {0, 0, 0, 0, 0}, {{0, {0, 3, 5, 7, 9}}}},
        {"a key frame in every part", {0.5, 2.5, 4.1, 6.9, 8.0}, {{0.5, {0.5}}, {2.5, {2.5}}, {4.1, {4.1}}, {6.9, {6.9}}, {8.0, {8.0}}}},
        {"some parts without one", {0, 2.5, 2.5, 2.5, 8.5}, {{0, {0}}, {2.5, {2.5, 5, 7}}, {8.5, {8.5}}}},
        {"unknown (the times themselves)", times, {{1, {1}}, {3, {3}}, {5, {5}}, {7, {7}}, {9, {9}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sampleRuns(times, c.keyframes, 10.0), c.runs);
    }
    // Two key frames for five times cannot be paired up, so no runs are planned.
    EXPECT_TRUE(sampleRuns(times, {0, 0}, 10.0).isEmpty());

    // The listing: one packet per time, counted from the file's start.
    EXPECT_EQ(parseSampleKeyframes("packet,1.500000\npacket,1.500000\nformat,0.500000\n", 2), (QList<double>{1.0, 1.0}));
    // An unknown start of the file counts as zero, while an unknown packet time, below, voids the
    // whole listing.
    EXPECT_EQ(parseSampleKeyframes("packet,0.000000\nformat,N/A\n", 1), (QList<double>{0.0}));
    EXPECT_EQ(parseSampleKeyframes("packet,0.000000\nformat,0.000000\n", 2), std::nullopt); // a time past the end
    EXPECT_EQ(parseSampleKeyframes("packet,N/A\nformat,0.000000\n", 1), std::nullopt);
}

// Real runs on a clip with key frames 2 s apart: the listing finds them,
// and every sample is the very frame an exact seek to its time decodes.
TEST(JobPlan, RoomSampleRunsGiveTheFramesAtTheirTimes)
{
    const QString folder = testenv::freshFolder(QStringLiteral("room-samples"));
    const QString clip = folder + QStringLiteral("/gop.mp4");
    // Starts as a failure, so the check below passes only if the run really reported 0.
    int status = -1;
    testenv::runProgram(testenv::ffmpeg(),
                        {"-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4",
                         "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-pix_fmt", "yuv420p", clip},
                        &status);
    ASSERT_EQ(status, 0);
    const QList<double> times = sampleTimes(4.0, 5); // 0.4, 1.2, 2.0, 2.8, 3.6
    const std::optional<QList<double>> keyframes =
        parseSampleKeyframes(testenv::runProgram(testenv::ffprobe(), sampleKeyframeArguments(clip, times)), 5);
    ASSERT_TRUE(keyframes);
    // At 25 fps a key frame every 50 frames falls at 0 and 2 s. The time 2.0 lies right on one and
    // must take it, not the one before.
    EXPECT_EQ(*keyframes, (QList<double>{0, 0, 2, 2, 2}));
    const QList<SampleRun> runs = sampleRuns(times, *keyframes, 4.0);
    // Parts are 0.8 s long. The first holds the key frame 0, so 0.4 moves to 0; 1.2 belongs to 0.8
    // to 1.6 and keeps its time, decoded from 0.
    ASSERT_EQ(runs, (QList<SampleRun>{{0, {0, 1.2}}, {2, {2.0, 2.8, 3.6}}}));
    // Decodes a picture to its bare pixels, so the comparison does not depend on how the JPEG file
    // itself is laid out.
    const auto raw = [&](const QStringList &input) {
        return testenv::runProgramBytes(testenv::ffmpeg(), QStringList{"-nostdin", "-v", "error"} + input
                                                               + QStringList{"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    };
    for (qsizetype r = 0; r < runs.size(); ++r) {
        // Runs and their samples are numbered from 1 in the file names; the run's number keeps the
        // samples of different runs apart in the one folder.
        testenv::runProgram(testenv::ffmpeg(), QStringList{"-nostdin", "-y", "-v", "error"}
                                                   + sampleRunArguments(clip, runs[r], sizeProbePattern(folder, int(r + 1))),
                            &status);
        ASSERT_EQ(status, 0);
        for (qsizetype k = 0; k < runs[r].at.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "sample at " << runs[r].at[k]);
            const QString sample = sizeProbeFrame(folder, int(r + 1), int(k + 1));
            ASSERT_TRUE(QFileInfo::exists(sample));
            // Both JPEGs of the same frame, written alike: the same bytes.
            const QString exact = folder + QStringLiteral("/exact.jpeg");
            // With "-ss" before "-i" ffmpeg jumps to the key frame before the time, then decodes
            // and drops frames up to it, which gives an independent answer to compare with.
            testenv::runProgram(testenv::ffmpeg(), {"-nostdin", "-y", "-v", "error", "-ss", QString::number(runs[r].at[k], 'f', 3),
                                                    "-i", clip, "-frames:v", "1", "-qscale:v", "2", exact});
            EXPECT_EQ(raw({"-i", sample}), raw({"-i", exact}));
        }
        // A run must write exactly as many pictures as it has times; one more would mean its frame
        // selection let an extra frame through.
        EXPECT_FALSE(QFileInfo::exists(sizeProbeFrame(folder, int(r + 1), int(runs[r].at.size() + 1))));
    }
}
