// The words of the core's problems: each argument lands in its place, and a
// missing fact is left out rather than printed empty.
#include "base/Folders.h"
#include "base/Problem.h"
#include "tests/support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(Problem, TextsWithTheirArguments)
{
    struct Case {
        Problem problem;
        const char *text;
    } cases[] = {
        {{ProblemCode::CannotOpenSource, {QStringLiteral("/v/a/clip.mp4"), QStringLiteral("no such file")}},
         "\"clip.mp4\" cannot be opened: no such file. Choose another video file."},
        {{ProblemCode::VideoUnreadable, {QStringLiteral("Invalid data found when processing input")}},
         "The file could not be read as a video (Invalid data found when processing input). It may be damaged, "
         "incomplete or not a video at all; choose another file."},
        {{ProblemCode::VideoUnreadable, {QString()}},
         "The file could not be read as a video (the media tool gave no reason). It may be damaged, incomplete or "
         "not a video at all; choose another file."},
        {{ProblemCode::ToolNotStarted, {QStringLiteral("why")}}, "why"},
        {{ProblemCode::FfmpegMissing, {}},
         "The media tool \"ffmpeg\" was not found, so videos cannot be read or written.\n"
         "Install it (on Debian or Ubuntu: sudo apt-get install ffmpeg) and try again."},
        {alreadyRunning(QStringLiteral("/home/u/Documents/Mirlonda"), 4242),
         "Mirlonda is already running (process 4242) and uses the working folder /home/u/Documents/Mirlonda. Only "
         "one Mirlonda can run at a time: switch to the one that is running, or quit it and start Mirlonda again."},
        {alreadyRunning(QStringLiteral("/w"), 0),
         "Mirlonda is already running and uses the working folder /w. Only one Mirlonda can run at a time: switch "
         "to the one that is running, or quit it and start Mirlonda again."},
        {{ProblemCode::LockPermissionDenied, {QStringLiteral("/d/.Mirlonda.lock")}},
         "Mirlonda cannot make sure that it is the only one using its working folders: the lock file "
         "/d/.Mirlonda.lock cannot be created (permission denied). Check that you may write in that folder, then "
         "start Mirlonda again."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describe(c.problem), QString::fromUtf8(c.text)) << c.text;
}

TEST(Problem, ALockThatCannotBeMadeNamesItsFile)
{
    // A documents "folder" below a plain file can never be created, not even by root.
    const QString file = testenv::freshFolder(QStringLiteral("lock-docs")) + QStringLiteral("/plain");
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const QString documents = file + QStringLiteral("/Documents");
    WorkingFolderLock lock(documents);
    EXPECT_EQ(lock.acquire(), WorkingFolderLock::Outcome::Failed);
    EXPECT_EQ(lock.failure(),
              (Problem{ProblemCode::LockFolderUncreatable, {WorkingFolderLock::lockFilePath(documents)}}));
    EXPECT_TRUE(describe(lock.failure()).contains(QStringLiteral("(its folder cannot be created)")));
}
