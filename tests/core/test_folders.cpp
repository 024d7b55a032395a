#include "base/Folders.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(Folders, EmptyingRemovesFilesFoldersAndLinksButNotLinkTargets)
{
    const QString root = testenv::freshFolder(QStringLiteral("empty"));
    const QString outside = testenv::freshFolder(QStringLiteral("outside"));
    QFile keep(outside + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("precious");
    keep.close();

    QDir(root).mkpath(QStringLiteral("sub/deeper"));
    QFile f(root + QStringLiteral("/sub/deeper/a.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QFile g(root + QStringLiteral("/.hidden"));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.close();
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/link-to-folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), root + QStringLiteral("/link-to-file")));

    QStringList logged;
    removeAllContentInFolder(root, [&](const QString &line) { logged << line; });

    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_TRUE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(logged.isEmpty()) << logged.join(QLatin1Char('\n')).toStdString();
}

TEST(Folders, EnsureCreatesMissingParentsAndAcceptsWhatExists)
{
    const QString root = testenv::freshFolder(QStringLiteral("ensure"));
    const QString deep = root + QStringLiteral("/a/b/c");
    EXPECT_TRUE(ensureFolderExists(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(ensureFolderExists(deep));
    // A regular file where a parent should be makes creation fail.
    QFile blocker(root + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(ensureFolderExists(root + QStringLiteral("/file/child")));
}
