// Files made, published and removed through descriptors: names that are not
// UTF-8 keep their bytes, nothing is ever followed through a link, and a
// private folder keeps working whatever is done to its name.
#include "base/PrivateFolder.h"
#include "media/ToolRun.h"
#include "tests/core/render_test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rendertest;

namespace {

QByteArray bytesOf(const QString &path) { return QFile::encodeName(path); }

// Every entry under `folder`, with its content for files and its target
// for links: what a test compares before and after.
QStringList snapshot(const QString &folder)
{
    QStringList lines = testenv::runProgram("find", {folder, "-mindepth", "1", "-printf", "%P %y %s %l\n"})
                            .split('\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

} // namespace

TEST(PrivateFolder, NamesKeepTheirBytesThroughText)
{
    const QList<QByteArray> names = {
        "plain.mp4", "caf\xc3\xa9.mp4", "lat\xe9n1.mp4", "\xff\xfe", "half \xe2\x82", "\xed\xa0\x80 surrogate",
        "\xc0\xaf overlong", "\xf0\x9f\x8e\xac film", "/dir/\xe9/x.mp4", "",
    };
    for (const QByteArray &raw : names) {
        const QString text = files::pathFromBytes(raw);
        EXPECT_EQ(files::pathBytes(text), raw) << raw.toHex().constData();
    }
    // Valid UTF-8 reads as Qt reads it; an odd byte never looks like a real
    // character (no collision with a name that has U+FFFD or "_").
    EXPECT_EQ(files::pathFromBytes("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
    EXPECT_NE(files::pathFromBytes("lat\xe9n1"), QFile::decodeName("lat\xe9n1"));
    EXPECT_NE(files::pathFromBytes("lat\xe9n1"), QStringLiteral("lat_n1"));
    EXPECT_EQ(files::namePart(files::pathFromBytes("/a/\xe9/b\xe9.mp4")), files::pathFromBytes("b\xe9.mp4"));
    EXPECT_EQ(files::folderPart(files::pathFromBytes("/a/\xe9/b.mp4")), files::pathFromBytes("/a/\xe9"));

    const QString folder = testenv::freshFolder("bytes");
    const QString odd = files::pathFromBytes(bytesOf(folder) + "/d\xe9/e\xe9");
    ASSERT_TRUE(files::makeFolders(odd));
    struct stat st {};
    EXPECT_EQ(::stat((bytesOf(folder) + "/d\xe9/e\xe9").constData(), &st), 0);
    EXPECT_EQ(files::entryKindAt(odd), files::EntryKind::Folder);
    // Qt lists no such name, so it could not remove them with the home.
    EXPECT_TRUE(files::removeEntry(files::openFolder(folder).get(), "d\xe9"));
}

TEST(PrivateFolder, RemovingNeverFollowsALink)
{
    const QString folder = testenv::freshFolder("remove");
    const QString documents = testenv::freshFolder("remove-documents");
    ASSERT_TRUE(writeFile(documents + "/letter.txt", "dear"));
    ASSERT_TRUE(QDir().mkpath(documents + "/album"));
    ASSERT_TRUE(writeFile(documents + "/album/photo.jpg", "photo"));
    const QStringList before = snapshot(documents);

    ASSERT_TRUE(QDir().mkpath(folder + "/a/b/c"));
    ASSERT_TRUE(writeFile(folder + "/a/b/c/deep.txt", "deep"));
    ASSERT_TRUE(writeFile(folder + "/top.txt", "top"));
    ASSERT_TRUE(QFile::link(documents, folder + "/a/to-documents"));
    ASSERT_TRUE(QFile::link(documents + "/letter.txt", folder + "/a/b/to-letter"));
    ASSERT_EQ(::mkfifo(bytesOf(folder + "/a/fifo").constData(), 0600), 0);
    ::close(::open((bytesOf(folder) + "/odd\xe9").constData(), O_CREAT | O_WRONLY, 0600)); // Qt could not name it

    const files::Descriptor fd = files::openFolder(folder);
    ASSERT_TRUE(fd.isOpen());
    QStringList failures;
    EXPECT_TRUE(files::removeContents(fd.get(), [&](const QByteArray &name, const QString &why) {
        failures << QString::fromUtf8(name) + ": " + why;
    }));
    EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join('\n'));
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_TRUE(snapshot(folder).isEmpty()) << qPrintable(snapshot(folder).join('\n'));
    EXPECT_EQ(snapshot(documents), before);

    // One entry, and a link given as the entry: the link goes, not its target.
    ASSERT_TRUE(QFile::link(documents, folder + "/link"));
    EXPECT_TRUE(files::removeEntry(fd.get(), "link"));
    EXPECT_EQ(snapshot(documents), before);
}

TEST(PrivateFolder, PublishingReplacesOnlyARegularFile)
{
    const QString folder = testenv::freshFolder("publish");
    const QString elsewhere = testenv::freshFolder("publish-victim");
    ASSERT_TRUE(writeFile(elsewhere + "/precious.txt", "precious"));
    files::PrivateFolder made;
    QString why;
    ASSERT_TRUE(made.create(folder, ".p-", &why)) << qPrintable(why);
    const files::Descriptor target = files::openFolder(folder);
    const auto write = [&](const char *text) { return writeFile(made.path("r"), text); };

    ASSERT_TRUE(write("one"));
    EXPECT_EQ(files::publish(made.fd(), "r", target.get(), "out", false), files::Publish::Moved);
    ASSERT_TRUE(write("two"));
    EXPECT_EQ(files::publish(made.fd(), "r", target.get(), "out", false), files::Publish::AlreadyExists);
    EXPECT_EQ(files::publish(made.fd(), "r", target.get(), "out", true), files::Publish::Moved);
    EXPECT_EQ(readFile(folder + "/out"), QByteArray("two"));

    ASSERT_TRUE(QFile::link(elsewhere + "/precious.txt", folder + "/link"));
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    ASSERT_EQ(::mkfifo(bytesOf(folder + "/fifo").constData(), 0600), 0);
    for (const char *name : {"link", "sub", "fifo"}) {
        ASSERT_TRUE(write("three"));
        EXPECT_EQ(files::publish(made.fd(), "r", target.get(), name, true, &why), files::Publish::NotAFile) << name;
    }
    EXPECT_TRUE(QFileInfo(folder + "/link").isSymLink());
    EXPECT_EQ(files::entryKindAt(folder + "/fifo"), files::EntryKind::Fifo);
    EXPECT_EQ(readFile(elsewhere + "/precious.txt"), QByteArray("precious"));
}

// The folder is made fresh, private and empty; its record names this
// process and stays locked while it lives; renaming it, or putting a link
// or another folder at its name, changes nothing of what goes through its
// descriptor, and removing it then touches nothing else.
TEST(PrivateFolder, APrivateFolderIsReachedByItsDescriptorWhateverHappensToItsName)
{
    const QString folder = testenv::freshFolder("made");
    const QString documents = testenv::freshFolder("made-documents");
    ASSERT_TRUE(writeFile(documents + "/letter.txt", "dear"));
    const QStringList before = snapshot(documents);

    files::PrivateFolder made;
    QString why;
    ASSERT_TRUE(made.create(folder, ".mine-", &why)) << qPrintable(why);
    const QString name = QString::fromUtf8(made.name());
    EXPECT_TRUE(QRegularExpression("^\\.mine-[A-Za-z0-9]{6}$").match(name).hasMatch()) << qPrintable(name);
    EXPECT_EQ(made.displayPath(), folder + "/" + name);
    struct stat st {};
    ASSERT_EQ(::lstat(bytesOf(made.displayPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(files::Owner::parse(readFile(made.displayPath() + "/" + files::PrivateFolder::kRecordName)),
              files::thisProcess());
    {
        const int record = ::open(bytesOf(made.displayPath() + "/" + files::PrivateFolder::kRecordName).constData(), O_RDONLY);
        EXPECT_NE(::flock(record, LOCK_EX | LOCK_NB), 0) << "the record is not locked";
        ::close(record);
    }
    // Shared with the tools that name it, under its number in the child;
    // closed on exec for every other child.
    EXPECT_NE(::fcntl(made.fd(), F_GETFD) & FD_CLOEXEC, 0);
    const std::vector<int> shared = files::descriptorsSharedWithTools();
    EXPECT_NE(std::find(shared.begin(), shared.end(), made.fd()), shared.end());
    const ToolRunResult run = runToolAndReadOutput(
        testenv::ffmpeg(), {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=32x32", "-frames:v", "1",
                            made.path("from-a-child.png")});
    EXPECT_TRUE(run.ok()) << qPrintable(run.output);
    EXPECT_EQ(QImage(made.displayPath() + "/from-a-child.png").size(), QSize(32, 32));
    std::vector<int> keep = {40};
    const QStringList seen = files::argumentsForChild(
        {"-i", made.path("a.jpg"), made.path(), "/proc/self/fd/" + QString::number(made.fd()) + "x",
         "/proc/self/fd/9999/b", made.path("c.mp4")},
        &keep);
    EXPECT_EQ(seen, (QStringList{"-i", "/proc/self/fd/4/a.jpg", "/proc/self/fd/4",
                                 "/proc/self/fd/" + QString::number(made.fd()) + "x", "/proc/self/fd/9999/b",
                                 "/proc/self/fd/4/c.mp4"}));
    EXPECT_EQ(keep, (std::vector<int>{40, made.fd()}));

    ASSERT_TRUE(QFile::rename(made.displayPath(), folder + "/moved"));
    ASSERT_TRUE(QFile::link(documents, made.displayPath()));
    ASSERT_TRUE(writeFile(made.path("later"), "later"));
    EXPECT_EQ(readFile(folder + "/moved/later"), QByteArray("later"));
    EXPECT_EQ(snapshot(documents), before);
    made.remove();
    EXPECT_EQ(snapshot(documents), before);
    EXPECT_TRUE(QFileInfo(folder + "/" + name).isSymLink()); // not ours: left
    EXPECT_TRUE(QDir(folder + "/moved").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // A folder that cannot be made says why.
    EXPECT_FALSE(made.create(QStringLiteral("/proc/no-such-folder"), ".x-", &why));
    EXPECT_FALSE(why.isEmpty());
}
