/*
 * Sorts a path into a usable video or a named problem, and gives file names that are not valid
 * UTF-8 a path Qt can open. For such a name a symbolic link is made in a private folder, and three
 * tables remember what the link stands for. The folder, name and write-path lookups consult those
 * tables, so they answer for the real file once openablePath has made the link, and treat any
 * other path as ordinary. One mutex guards the tables and the folder.
 */
#include "media/SourceFile.h"

#include "base/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

std::optional<Problem> checkSourceFile(const QString &path)
{
    struct stat st {};
    const QByteArray name = files::pathBytes(path);
    const auto problem = [](ProblemCode code) { return std::optional<Problem>(Problem{code, {}}); };
    // stat follows links, so a link is judged by its target, and a dangling one counts as missing.
    // So does a path whose parent folder may not be searched, since any failure of stat lands
    // here.
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0)
        return problem(ProblemCode::SourceMissing);
    if (S_ISDIR(st.st_mode))
        return problem(ProblemCode::SourceIsFolder);
    if (S_ISFIFO(st.st_mode))
        return problem(ProblemCode::SourceIsPipe);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return problem(ProblemCode::SourceIsDevice);
    if (S_ISSOCK(st.st_mode))
        return problem(ProblemCode::SourceIsSocket);
    if (!S_ISREG(st.st_mode))
        return problem(ProblemCode::SourceNotRegular);
    if (::access(name.constData(), R_OK) != 0)
        return problem(ProblemCode::SourceNotReadable);
    return std::nullopt;
}

QString sourceFileProblem(const QString &path)
{
    const std::optional<Problem> problem = checkSourceFile(path);
    return problem ? describe(*problem) : QString();
}

QString messageCannotOpenSource(const QString &path, const QString &problem)
{
    return describe({ProblemCode::CannotOpenSource, {path, problem}});
}

QString fittedFileName(const QString &stem, const QString &suffix)
{
    // Counted in encoded bytes, not characters. With an 8-byte suffix the room is 247, so a stem
    // of 100 three-byte characters (300 bytes) loses 18 and keeps 82, which is 246 bytes.
    const qsizetype room = kMaxFileNameBytes - files::pathBytes(suffix).size();
    QString s = stem;
    while (!s.isEmpty() && files::pathBytes(s).size() > room) {
        // Whole characters only: a surrogate pair goes as one.
        s.chop(s.size() >= 2 && s.at(s.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    return s + suffix;
}

namespace {

// The private folder of the links and what each link stands for. It is
// reached through its descriptor (/proc/self/fd/N), so its name in TMPDIR,
// which others may write in, can be swapped without effect.
struct NameLinks {
    std::mutex mutex;
    files::PrivateFolder folder; // made on first use, removed with everything in it at exit
    int made = 0;
    QHash<QString, QString> folderOf;  // link path -> the folder beside its file
    QHash<QString, QString> nameOf;    // link path -> its file's own name (files::pathFromBytes)
    QHash<QByteArray, QString> linkOf; // the bytes asked for -> their link, made once
};

NameLinks &nameLinks()
{
    // Built on the first call, which the language makes safe between threads, and destroyed at
    // normal exit.
    static NameLinks links;
    return links;
}

// True when decoding and encoding again give the same bytes. A lone byte 0xFF becomes the
// replacement character, which encodes as three other bytes, so the comparison fails.
bool survivesDecoding(const QByteArray &raw) { return QFile::encodeName(QFile::decodeName(raw)) == raw; }

// The bytes as a name Qt keeps: every byte of an invalid sequence is "_".
QString sanitizedName(const QByteArray &raw)
{
    QString name = QFile::decodeName(raw);
    name.replace(QChar::ReplacementCharacter, QLatin1Char('_'));
    return name;
}

} // namespace

QString openablePath(const QByteArray &raw)
{
    if (survivesDecoding(raw))
        return QFile::decodeName(raw);
    struct stat st {};
    if (raw.isEmpty() || ::stat(raw.constData(), &st) != 0)
        return files::pathFromBytes(raw);

    QByteArray absolute = raw;
    // A relative link target would be resolved from the link's own folder, not the working
    // directory, so the path is made absolute first. It is also the key of linkOf, which thus
    // holds across a change of directory.
    if (!absolute.startsWith('/')) {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return files::pathFromBytes(raw);
        absolute = QByteArray(cwd) + '/' + raw;
    }
    const qsizetype slash = absolute.lastIndexOf('/');
    // For a file directly under the root the slash is at 0 and left(0) would be empty, hence the
    // special case. "/clips/a" splits into "/clips" and "a".
    const QByteArray rawFolder = slash == 0 ? QByteArray("/") : absolute.left(slash);
    const QByteArray rawName = absolute.mid(slash + 1);

    NameLinks &links = nameLinks();
    const std::lock_guard<std::mutex> lock(links.mutex);
    if (const auto it = links.linkOf.constFind(absolute); it != links.linkOf.cend())
        return *it;
    // Skipped once a folder has been created; after a failed creation the next call tries again.
    if (!links.folder.isOpen()) {
        const QByteArray prefix = QByteArrayLiteral("mirlonda-names-");
        files::sweepStaleFolders(QDir::tempPath(), prefix);
        QString why;
        if (!links.folder.create(QDir::tempPath(), prefix, &why))
            return files::pathFromBytes(raw);
    }
    // One sub-folder per link, so two names that look alike never collide.
    const QString slot = links.folder.path(QByteArray::number(++links.made));
    if (::mkdir(QFile::encodeName(slot).constData(), 0700) != 0)
        return files::pathFromBytes(raw);
    QString link = slot + QLatin1Char('/') + sanitizedName(rawName);
    if (::symlink(absolute.constData(), QFile::encodeName(link).constData()) != 0)
        return files::pathFromBytes(raw);
    QString beside = QFile::decodeName(rawFolder);
    // The parent folder's name can be undecodable too, so it gets its own link in the same slot.
    if (!survivesDecoding(rawFolder)) {
        beside = slot + QStringLiteral("/folder");
        if (::symlink(rawFolder.constData(), QFile::encodeName(beside).constData()) != 0)
            beside = QString();
    }
    // Recorded only after the file's link exists, so a failure above leaves no entry. A retry
    // takes a new number and does not meet the slot left behind.
    links.folderOf.insert(link, beside);
    links.nameOf.insert(link, files::pathFromBytes(rawName));
    links.linkOf.insert(absolute, link);
    return link;
}

QString openableLocalFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing, and "%FF" comes back as
    // the single byte 0xFF.
    return openablePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString folderBesideSource(const QString &source)
{
    NameLinks &links = nameLinks();
    {
        const std::lock_guard<std::mutex> lock(links.mutex);
        const auto it = links.folderOf.constFind(source);
        if (it != links.folderOf.cend() && !it->isEmpty())
            return *it;
    }
    return QFileInfo(source).path();
}

QString sourceFileName(const QString &source)
{
    NameLinks &links = nameLinks();
    const std::lock_guard<std::mutex> lock(links.mutex);
    const auto it = links.nameOf.constFind(source);
    // The name is copied out while the lock is still held.
    return it != links.nameOf.cend() ? *it : QFileInfo(source).fileName();
}

QString writablePath(const QString &path)
{
    NameLinks &links = nameLinks();
    {
        // The lock ends with this block because both functions called below take the same mutex,
        // which is not recursive; holding it would deadlock.
        const std::lock_guard<std::mutex> lock(links.mutex);
        if (!links.folderOf.contains(path))
            return path;
    }
    return folderBesideSource(path) + QLatin1Char('/') + sourceFileName(path);
}
