// Sources that are no ordinary file, blocking runs that never end, and file
// names that are long or not UTF-8.
#include "base/PrivateFolder.h"
#include "media/Probe.h"
#include "media/SourceFile.h"
#include "media/ToolRun.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeRaw(const QByteArray &rawPath, const QByteArray &bytes)
{
    FILE *f = std::fopen(rawPath.constData(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f) == size_t(bytes.size());
    return std::fclose(f) == 0 && ok;
}

} // namespace

TEST(SourceFile, OnlyARegularFileThatCanBeReadPasses)
{
    const QString folder = testenv::freshFolder(QStringLiteral("kinds"));
    const QString file = folder + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const QString link = folder + QStringLiteral("/link.mp4");
    ASSERT_TRUE(QFile::link(file, link));
    const QString fifo = folder + QStringLiteral("/pipe.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFifo = folder + QStringLiteral("/pipe-link.mp4");
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    struct Case {
        QString path;
        QString problem;
        std::optional<ProblemCode> code;
    } cases[] = {
        {file, QString(), std::nullopt},
        {link, QString(), std::nullopt},
        {fifo, QStringLiteral("not a regular file (a named pipe)"), ProblemCode::SourceIsPipe},
        {linkToFifo, QStringLiteral("not a regular file (a named pipe)"), ProblemCode::SourceIsPipe},
        {folder, QStringLiteral("not a regular file (a folder)"), ProblemCode::SourceIsFolder},
        {QStringLiteral("/dev/null"), QStringLiteral("not a regular file (a device)"), ProblemCode::SourceIsDevice},
        {folder + QStringLiteral("/none.mp4"), QStringLiteral("no such file"), ProblemCode::SourceMissing},
        {QString(), QStringLiteral("no such file"), ProblemCode::SourceMissing},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sourceFileProblem(c.path), c.problem) << qPrintable(c.path);
        const std::optional<Problem> problem = checkSourceFile(c.path);
        EXPECT_EQ(problem.has_value(), c.code.has_value()) << qPrintable(c.path);
        if (problem && c.code) {
            EXPECT_EQ(problem->code, *c.code) << qPrintable(c.path);
        }
    }
    if (::geteuid() != 0) { // root reads everything
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
        EXPECT_EQ(sourceFileProblem(file), QStringLiteral("the file cannot be read (permission denied)"));
        EXPECT_EQ(checkSourceFile(file), (Problem{ProblemCode::SourceNotReadable, {}}));
    }
}

TEST(ToolRun, ABlockingRunThatTakesTooLongIsKilledAndSaysSo)
{
    // The media tool waits for a writer on a named pipe for ever.
    const QString fifo = testenv::freshFolder(QStringLiteral("fifo")) + QStringLiteral("/pipe.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    const ToolRunResult run = runToolAndReadOutput(testenv::ffprobe(), mediaInfoArguments(fifo), 500);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.normalExit);
    EXPECT_FALSE(run.ok());
    EXPECT_TRUE(run.lastLines(1).contains(QStringLiteral("did not finish within 0.5 seconds and was stopped")))
        << qPrintable(run.lastLines());
    // The probe tells the user the same instead of describing nothing.
    const MediaDescription d = describedRun(run);
    EXPECT_FALSE(d.readable);
    EXPECT_TRUE(d.error.contains(QStringLiteral("did not finish within"))) << qPrintable(d.error);

    // A run that ends in time is not touched.
    const ToolRunResult quick = runToolAndReadOutput(testenv::ffmpeg(), {QStringLiteral("-version")}, 30000);
    EXPECT_TRUE(quick.ok());
    EXPECT_FALSE(quick.output.contains(QStringLiteral("did not finish")));
}

TEST(FileNames, DerivedNamesStayWithin255Bytes)
{
    struct Case {
        QString stem, suffix, expected;
    } cases[] = {
        {QStringLiteral("clip"), QStringLiteral(".mp4"), QStringLiteral("clip.mp4")},
        {QString(251, u'a'), QStringLiteral(".mp4"), QString(251, u'a') + QStringLiteral(".mp4")},
        {QString(252, u'a'), QStringLiteral(".mp4"), QString(251, u'a') + QStringLiteral(".mp4")},
        {QString(250, u'a'), QStringLiteral(".mp4.bmp"), QString(247, u'a') + QStringLiteral(".mp4.bmp")},
        // Two bytes a character: a character is never cut in half.
        {QString(200, QChar(0xe9)), QStringLiteral(".mp4"), QString(125, QChar(0xe9)) + QStringLiteral(".mp4")},
        // Four bytes, two UTF-16 units: the pair goes whole.
        {QString::fromUtf8(QByteArray(4 * 70, 'x'))
             .replace(QStringLiteral("xxxx"), QString::fromUcs4(U"\U0001F600", 1)),
         QStringLiteral(".mp4"), QString::fromUcs4(U"\U0001F600", 1).repeated(62) + QStringLiteral(".mp4")},
    };
    for (const Case &c : cases) {
        const QString name = fittedFileName(c.stem, c.suffix);
        EXPECT_EQ(name, c.expected) << name.size();
        EXPECT_LE(QFile::encodeName(name).size(), kMaxFileNameBytes);
    }
}

TEST(FileNames, ANameThatIsNotUtf8GetsALinkThatOpensIt)
{
    const QString folder = testenv::freshFolder(QStringLiteral("raw"));
    const QByteArray rawFolder = QFile::encodeName(folder);
    // Qt cannot keep such a name: decoded it no longer opens.
    const QByteArray raw = rawFolder + "/caf\xe9 \xff.mp4";
    ASSERT_TRUE(writeRaw(raw, "the video"));
    ASSERT_FALSE(QFileInfo::exists(QFile::decodeName(raw)));

    const QString path = openablePath(raw);
    EXPECT_EQ(openablePath(raw), path); // asked again (a drag over the window), the same link
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("caf_ _.mp4"));
    EXPECT_EQ(bytesOf(path), QByteArray("the video"));
    EXPECT_EQ(sourceFileProblem(path), QString());
    // The link's folder is this process's alone.
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // What is named after it goes beside the real file, not into the private folder.
    EXPECT_EQ(folderBesideSource(path), folder);
    // ... under the very same bytes, which the text keeps (files::pathBytes).
    EXPECT_EQ(files::pathBytes(writablePath(path)), raw);
    EXPECT_EQ(files::pathBytes(sourceFileName(path)), QByteArray("caf\xe9 \xff.mp4"));

    // A dropped file arrives as a URL whose encoded path keeps the bytes.
    const QUrl dropped = QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"));
    ASSERT_TRUE(dropped.isLocalFile());
    EXPECT_FALSE(QFileInfo::exists(dropped.toLocalFile()));
    EXPECT_EQ(bytesOf(openableLocalFile(dropped)), QByteArray("the video"));
    EXPECT_EQ(openableLocalFile(QUrl(QStringLiteral("https://example.org/clip.mp4"))), QString());

    // A folder that is not UTF-8 either is reached through a link of its own.
    const QByteArray rawSub = rawFolder + "/d\xfe";
    ASSERT_EQ(::mkdir(rawSub.constData(), 0700), 0);
    ASSERT_TRUE(writeRaw(rawSub + "/x\xfd.mp4", "deeper"));
    const QString deeper = openablePath(rawSub + "/x\xfd.mp4");
    EXPECT_EQ(bytesOf(deeper), QByteArray("deeper"));
    struct stat viaLink {
    }, real{};
    ASSERT_EQ(::stat(QFile::encodeName(folderBesideSource(deeper)).constData(), &viaLink), 0);
    ASSERT_EQ(::stat(rawSub.constData(), &real), 0);
    EXPECT_EQ(viaLink.st_ino, real.st_ino);
    // Such a folder given on its own (an output folder) is reached the same way.
    EXPECT_TRUE(QFileInfo(openablePath(rawSub)).isDir());
    EXPECT_EQ(QFileInfo(openablePath(rawSub)).canonicalFilePath(),
              QFileInfo(folderBesideSource(deeper)).canonicalFilePath());

    // Names Qt keeps, and names of nothing, are left as they are.
    const QString plain = folder + QStringLiteral("/plain é.mp4");
    EXPECT_EQ(openablePath(QFile::encodeName(plain)), plain);
    EXPECT_EQ(folderBesideSource(plain), folder);
    EXPECT_EQ(writablePath(plain), plain);
    // A name of nothing yet (a result to be made) keeps its bytes.
    EXPECT_EQ(files::pathBytes(openablePath(rawFolder + "/absent\xff.mp4")), rawFolder + "/absent\xff.mp4");

    // Qt lists none of these, so it could not remove them with the home.
    ::unlink((rawSub + "/x\xfd.mp4").constData());
    ::rmdir(rawSub.constData());
    ::unlink(raw.constData());
}
