// Big frames: whether a job fits is decided before it starts, from the
// frame size and the memory budget (the control group's limit, else the
// computer's memory); a job that cannot fit is refused in words that name
// memory, one that can is run with as many frames in flight as fit, and Qt
// loads frames as large as the budget allows.
#include "base/SystemMemory.h"
#include "job/StreamRender.h"
#include "tests/core/render_test_support.h"
#include "tests/core/tool_runs.h"

#include <QImageReader>

#include <gtest/gtest.h>

using namespace rendertest;

namespace {
constexpr std::int64_t GB = std::int64_t(1) << 30;
}

TEST(MemoryBudget, TheTightestControlGroupLimitElseThePhysicalMemory)
{
    const QString root = testenv::freshFolder(QStringLiteral("cgroup-limits"));
    QDir().mkpath(root + "/v2/user/job");
    writeFile(root + "/v2/memory.max", "max\n");
    writeFile(root + "/v2/user/memory.max", QByteArray::number(4 * GB) + "\n");
    writeFile(root + "/v2/user/job/memory.max", "max\n");
    QDir().mkpath(root + "/v1/box");
    writeFile(root + "/v1/memory.limit_in_bytes", "9223372036854771712\n"); // v1's "no limit"
    writeFile(root + "/v1/box/memory.limit_in_bytes", QByteArray::number(2 * GB) + "\n");
    const std::int64_t physical = 16 * GB;

    const MemoryBudget v2 = memoryBudgetFrom("0::/user/job\n", root + "/v2", QString(), physical);
    EXPECT_EQ(v2.bytes, 4 * GB);
    EXPECT_TRUE(v2.fromControlGroup);
    EXPECT_TRUE(v2.source().contains(QStringLiteral("control group")));
    const MemoryBudget v1 = memoryBudgetFrom("4:memory:/box\n0::/\n", root + "/nowhere", root + "/v1", physical);
    EXPECT_EQ(v1.bytes, 2 * GB);
    // A path the mount does not show (another namespace's): its own root counts.
    const MemoryBudget unlimited = memoryBudgetFrom("0::/elsewhere/deep\n", root + "/v2", QString(), physical);
    EXPECT_EQ(unlimited.bytes, physical);
    EXPECT_FALSE(unlimited.fromControlGroup);
    EXPECT_TRUE(unlimited.source().contains(QStringLiteral("computer's memory")));
    // A limit above the physical memory is none.
    writeFile(root + "/v2/user/memory.max", QByteArray::number(64 * GB) + "\n");
    EXPECT_EQ(memoryBudgetFrom("0::/user/job\n", root + "/v2", QString(), physical).bytes, physical);

    // Qt's image limit: a quarter of the budget, never below its default.
    EXPECT_EQ(imageAllocationLimitMegabytes({4 * GB, true}), 1024);
    EXPECT_EQ(imageAllocationLimitMegabytes({256 << 20, true}), 128);
    EXPECT_GT(memoryBudget().bytes, 0);
}

TEST(MemoryBudget, AJobIsRefusedWhenOneFrameCannotFitAndOtherwiseRunsWithinIt)
{
    const MemoryBudget fourGb{4 * GB, true};
    // 16000 x 16000 needs many gigabytes for one frame in flight.
    const std::optional<Problem> refused = memoryProblem(16000, 16000, 16, fourGb);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ProblemCode::TooLittleMemory);
    const QString words = describe(*refused);
    EXPECT_TRUE(words.contains(QStringLiteral("16000 x 16000"))) << qPrintable(words);
    EXPECT_TRUE(words.contains(QStringLiteral("4.0 GB"))) << qPrintable(words);
    EXPECT_TRUE(words.contains(QStringLiteral("memory"))) << qPrintable(words);
    EXPECT_FALSE(memoryProblem(1920, 1080, 16, fourGb));
    EXPECT_FALSE(memoryProblem(3840, 2160, 16, fourGb));

    // Within a budget, fewer frames in flight.
    EXPECT_GE(streamBudget(3840, 2160, 16).workers, 2);
    EXPECT_EQ(streamBudget(3840, 2160, 16, 0, std::int64_t(3.2 * double(GB))).workers, 1);
    EXPECT_EQ(streamBudget(3840, 2160, 16, 0, 64 * GB).workers, streamBudget(3840, 2160, 16).workers);

    // The render refuses before any tool runs, and leaves nothing.
    const QString clip = testenv::makeClip(QStringLiteral("small.mp4"), 1, QStringLiteral("160x120"));
    const QString out = testenv::freshFolder(QStringLiteral("big-out"));
    StreamRenderJob job;
    job.ffmpegPath = testenv::ffmpeg();
    job.inputPath = clip;
    job.outputPath = out + QStringLiteral("/big.mp4");
    job.width = job.height = 16000;
    job.fps = 25;
    job.memoryBudget = 4 * GB;
    const StreamRenderResult r = streamRender(job);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("too large for the memory"))) << qPrintable(r.error);
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// 8K frames are larger than Qt's default image limit of 128 MB: the
// conversion's frame files load, and the job completes.
TEST(MemoryBudget, EightKFramesAreLoadedAndConverted)
{
    const QString clip = testenv::makeClip(QStringLiteral("8k.mp4"), 0.5, QStringLiteral("7680x4320"), QStringLiteral("2"), 0);
    const QString out = testenv::freshFolder(QStringLiteral("8k-out"));
    const faketools::EngineOutcome r = faketools::convertWith(testenv::ffmpeg(), clip, out);
    EXPECT_EQ(r.outcome, conversion::Outcome::Completed) << qPrintable(r.message);
    EXPECT_GE(QImageReader::allocationLimit(), 256);
    const QString picture = testenv::probeEntries(out + QStringLiteral("/8k.mp4"), QStringLiteral("stream=width,height"),
                                                  QStringLiteral("v:0"));
    EXPECT_TRUE(picture.contains(QStringLiteral("width=7680"))) << qPrintable(picture);
}
