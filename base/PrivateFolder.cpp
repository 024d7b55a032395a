/*
 * Makes folders with mode 0700, works in them through open descriptors, and removes those whose
 * maker is gone. PrivateFolder::create() makes a randomly named folder, writes a locked record of
 * its process into it and lists its descriptor as shared with tools; remove() undoes this.
 * sweepStaleFolders() reads such records in folders with a given prefix and lets isStale() decide
 * from process id and lock. Names pass between QString and raw bytes through pathBytes() and
 * pathFromBytes(), so names that are not UTF-8 survive. The list of shared descriptors is
 * process-wide and guarded by a mutex.
 */
#include "base/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace files {

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// `error` may be null when the caller does not want the text.
void setError(QString *error, int code)
{
    if (error)
        *error = systemError(code);
}

// The 128 code units U+DC80 to U+DCFF stand for the bytes 0x80 to 0xFF that are not part of valid
// UTF-8.
bool isEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

} // namespace

// ---- Names ----

QByteArray pathBytes(const QString &path)
{
    // The reverse of pathFromBytes(): ordinary text is converted in runs, and an escape between
    // two runs becomes its single byte. "a", U+DCFF, "b" gives the bytes 61 FF 62.
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        if (end > start)
            bytes += QStringView(path).mid(start, end - start).toUtf8();
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        // A lone surrogate of the escape range: the byte it keeps. (A high
        // surrogate before it would make a pair, which UTF-16 forbids for
        // low surrogates in this range only when they follow one.)
        if (isEscape(c) && !(i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode()))) {
            flush(i);
            bytes += char(c - 0xDC00);
            start = i + 1;
        }
    }
    flush(path.size());
    return bytes;
}

// Turns the bytes of a name into text without losing any. Valid UTF-8 is decoded; any other byte
// becomes an escape, so 61 FF gives "a" and U+DCFF, which pathBytes() turns back into 61 FF.
QString pathFromBytes(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // The length of a well-formed UTF-8 sequence at i, or 0.
        qsizetype len = 0;
        const unsigned char c = p[i];
        // The first byte gives the length: C3 A9 starts with C3, so two bytes are taken. 80 to C1
        // and F5 to FF start no valid sequence and leave len at 0.
        if (c < 0x80) {
            len = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
        }
        // The length is checked against the end first, so the loop never reads past it; a sequence
        // cut off by the end counts as invalid.
        bool ok = len > 0 && i + len <= n;
        for (qsizetype k = 1; ok && k < len; ++k)
            ok = (p[i + k] & 0xC0) == 0x80;
        if (ok && len == 3) {
            // No overlong forms and no encoded surrogates.
            ok = !(c == 0xE0 && p[i + 1] < 0xA0) && !(c == 0xED && p[i + 1] >= 0xA0);
        } else if (ok && len == 4) {
            // After F0 a second byte below 90 would be an overlong form; after F4 one from 90 up
            // would pass U+10FFFF.
            ok = !(c == 0xF0 && p[i + 1] < 0x90) && !(c == 0xF4 && p[i + 1] >= 0x90);
        }
        if (ok) {
            text += QString::fromUtf8(bytes.constData() + i, len);
            i += len;
        } else {
            // Only this byte is escaped, and the scan resumes at the next one, which may start a
            // valid sequence. c is at least 0x80 here, so the result lies in the range isEscape()
            // accepts.
            text += QChar(char16_t(0xDC00 + c));
            ++i;
        }
    }
    return text;
}

// A relative path is joined to the working folder, or to "/" when that cannot be read. cleanPath()
// works on the text alone: "/a/link/../b" becomes "/a/b" even where "link" is a symbolic link.
QString absolutePath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    char cwd[4096];
    const QString here = ::getcwd(cwd, sizeof cwd) ? pathFromBytes(QByteArray(cwd)) : QStringLiteral("/");
    return QDir::cleanPath(here + QLatin1Char('/') + path);
}

// "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
QString folderPart(const QString &absolute)
{
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : absolute.left(slash);
}

// Without a slash lastIndexOf() gives -1, and mid(0) returns the whole path.
QString namePart(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

bool makeFolders(const QString &path, QString *error)
{
    const QByteArray bytes = pathBytes(absolutePath(path));
    // Makes each parent in turn. For "/a/b" the loop stops at 2 and 4 and makes "/a", then "/a/b";
    // starting at 1 skips the leading slash.
    for (qsizetype at = 1; at <= bytes.size(); ++at) {
        if (at < bytes.size() && bytes.at(at) != '/')
            continue;
        const QByteArray part = bytes.left(at);
        if (::mkdir(part.constData(), 0777) == 0 || errno == EEXIST)
            continue;
        setError(error, errno);
        return false;
    }
    // mkdir() reports EEXIST for a plain file as well as for a folder, so the end result is
    // checked once more.
    struct stat st {};
    if (::stat(bytes.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        setError(error, ENOTDIR);
        return false;
    }
    return true;
}

// ---- Descriptors ----

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    // release() empties `other` without closing, so the open number passes over together with its
    // place in the shared list. reset() closes the one held before.
    if (this != &other)
        reset(other.release());
    return *this;
}

// The caller takes over the descriptor and has to close it.
int Descriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void Descriptor::reset(int fd)
{
    if (m_fd >= 0) {
        // The number leaves the shared list before it is closed: the system may give a closed
        // number to the next file opened, which would then count as shared.
        stopSharingWithTools(m_fd);
        ::close(m_fd);
    }
    m_fd = fd;
}

Descriptor openFolder(const QString &path, QString *error)
{
    // O_DIRECTORY makes anything but a folder fail. A link in the path is followed, its last part
    // included, unlike in the openat() calls further down.
    const int fd = ::open(pathBytes(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        setError(error, errno);
    return Descriptor(fd);
}

namespace {
// Never destroyed: folders held by other static objects are closed after
// every other static is gone.
std::mutex &sharedMutexHeld()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}
std::vector<int> &shared()
{
    static auto *fds = new std::vector<int>;
    return *fds;
}
} // namespace

void shareWithTools(int fd)
{
    if (fd < 0)
        return;
    const std::lock_guard<std::mutex> lock(sharedMutexHeld());
    // A number is listed once at most, so the single erase in stopSharingWithTools() is enough.
    if (std::find(shared().begin(), shared().end(), fd) == shared().end())
        shared().push_back(fd);
}

// A number that was not shared is ignored, as Descriptor::reset() calls this for each descriptor
// it closes.
void stopSharingWithTools(int fd)
{
    const std::lock_guard<std::mutex> lock(sharedMutexHeld());
    auto &fds = shared();
    const auto it = std::find(fds.begin(), fds.end(), fd);
    if (it == fds.end())
        return;
    fds.erase(it);
}

// Returns a copy, so the caller can walk it without holding the mutex.
std::vector<int> descriptorsSharedWithTools()
{
    const std::lock_guard<std::mutex> lock(sharedMutexHeld());
    return shared();
}

namespace {
const QString kFdPrefix = QStringLiteral("/proc/self/fd/");
} // namespace

// Rewrites paths that go through shared descriptors to the numbers they will have in a child.
// `keep` collects the descriptors in order, and the one at index k is expected as number 3 + k,
// after the three standard streams. With 7 shared and `keep` empty, "/proc/self/fd/7/a.mp4"
// becomes "/proc/self/fd/3/a.mp4". `keep` must not be null once anything is shared.
QStringList argumentsForChild(const QStringList &arguments, std::vector<int> *keep)
{
    const std::vector<int> shared = descriptorsSharedWithTools();
    if (shared.empty())
        return arguments;
    QStringList out;
    out.reserve(arguments.size());
    for (const QString &argument : arguments) {
        if (!argument.startsWith(kFdPrefix)) {
            out << argument;
            continue;
        }
        qsizetype end = kFdPrefix.size();
        while (end < argument.size() && argument.at(end).isDigit())
            ++end;
        bool ok = false;
        const int fd = argument.mid(kFdPrefix.size(), end - kFdPrefix.size()).toInt(&ok);
        // The number must be followed by a slash or the end, and be shared: "/proc/self/fd/7x" is
        // passed on unchanged, as is a descriptor not in the list.
        if (!ok || (end < argument.size() && argument.at(end) != QLatin1Char('/'))
            || std::find(shared.begin(), shared.end(), fd) == shared.end()) {
            out << argument;
            continue;
        }
        // A descriptor used by several arguments is kept once, so they all get the same number.
        auto at = std::find(keep->begin(), keep->end(), fd);
        if (at == keep->end())
            at = keep->insert(keep->end(), fd);
        out << kFdPrefix + QString::number(3 + (at - keep->begin())) + argument.mid(end);
    }
    return out;
}

// Replaces a leading "/proc/self/fd/N" with the path that descriptor stands for and keeps the
// rest. The path comes back unchanged when the link cannot be read or names no path, as for a pipe
// ("pipe:[...]").
QString placeOf(const QString &path)
{
    if (!path.startsWith(kFdPrefix))
        return path;
    qsizetype end = kFdPrefix.size();
    while (end < path.size() && path.at(end).isDigit())
        ++end;
    char buffer[4096];
    const QByteArray link = pathBytes(path.left(end));
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    if (n <= 0 || buffer[0] != '/')
        return path;
    // readlink() adds no terminating zero, so the length is passed on. The system appends "
    // (deleted)", 10 characters, to the path of a removed entry.
    QByteArray target(buffer, n);
    if (target.endsWith(" (deleted)"))
        target.chop(10);
    return pathFromBytes(target) + path.mid(end);
}

// The path leads through the open descriptor, so it still reaches the folder after a rename. It
// holds in this process; for a child, argumentsForChild() has to renumber it. An empty name gives
// the folder itself.
QString toolPath(int fd, const QByteArray &name)
{
    if (fd < 0)
        return {};
    QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (!name.isEmpty())
        path += QLatin1Char('/') + pathFromBytes(name);
    return path;
}

// ---- Kinds ----

namespace {
EntryKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::Regular;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    if (S_ISCHR(mode))
        return EntryKind::CharDevice;
    if (S_ISFIFO(mode))
        return EntryKind::Fifo;
    if (S_ISSOCK(mode))
        return EntryKind::Socket;
    if (S_ISBLK(mode))
        return EntryKind::BlockDevice;
    return EntryKind::Other;
}

// Reads errno, so it must come straight after the stat call. Only "no such entry" and "a parent is
// not a folder" prove absence; an error such as a denied access gives Unknown, so callers do not
// take the name for free.
EntryKind kindFromResult(int result, const struct stat &st)
{
    if (result == 0)
        return kindOf(st.st_mode);
    return errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Unknown;
}
} // namespace

// Looks at the entry itself: a link is reported as Link, whatever it points to.
EntryKind entryKind(int folderFd, const QByteArray &name)
{
    struct stat st {};
    const int r = ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW);
    return kindFromResult(r, st);
}

EntryKind entryKindAt(const QString &path)
{
    struct stat st {};
    const int r = ::lstat(pathBytes(path).constData(), &st);
    return kindFromResult(r, st);
}

// Follows links, so a link whose target is gone gives Missing here but Link from entryKindAt().
EntryKind targetKindAt(const QString &path)
{
    struct stat st {};
    const int r = ::stat(pathBytes(path).constData(), &st);
    return kindFromResult(r, st);
}

// The words are made to fit into a sentence, as in publish(): "a folder stands there now".
QString describeKind(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Missing: return QStringLiteral("nothing");
    case EntryKind::Regular: return QStringLiteral("a file");
    case EntryKind::Folder: return QStringLiteral("a folder");
    case EntryKind::Link: return QStringLiteral("a symbolic link");
    case EntryKind::CharDevice: return QStringLiteral("a character device");
    case EntryKind::Fifo: return QStringLiteral("a named pipe");
    case EntryKind::Socket: return QStringLiteral("a socket");
    case EntryKind::BlockDevice: return QStringLiteral("a block device");
    case EntryKind::Other:
    case EntryKind::Unknown: break;
    }
    return QStringLiteral("not a regular file");
}

namespace {

// A listing of the opened folder from its start. The stream reads through
// a duplicate, which shares the descriptor's position: it is rewound first.
DIR *openListing(int folderFd)
{
    // closedir() also closes the descriptor under its stream, so a duplicate is handed over and
    // folderFd stays open for the caller.
    const int walk = ::dup(folderFd);
    if (walk < 0)
        return nullptr;
    DIR *dir = ::fdopendir(walk);
    if (!dir) {
        ::close(walk);
        return nullptr;
    }
    ::rewinddir(dir);
    return dir;
}

} // namespace

// ---- Removing ----

namespace {

// Removes `name` (relative to the walk's top in `shown`) under `folderFd`.
bool removeNamed(int folderFd, const QByteArray &name, const QByteArray &shown,
                 const std::function<void(const QByteArray &, const QString &)> &onFailure, int depth);

// Empties an opened folder and calls removeNamed() for each entry, which calls back here for
// subfolders. `shown` is the path from the top, such as "sub/a.txt", and serves only the reports.
// Returns true only when nothing failed.
bool removeAllIn(int folderFd, const QByteArray &shown,
                 const std::function<void(const QByteArray &, const QString &)> &onFailure, int depth)
{
    DIR *dir = openListing(folderFd);
    if (!dir) {
        if (onFailure)
            onFailure(shown, systemError(errno));
        return false;
    }
    // The names first, then the removals: a folder's listing is not
    // changed while it is read.
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    bool ok = true;
    // removeNamed() stands before the &&, so the remaining entries are still removed after one has
    // failed.
    for (const QByteArray &name : names)
        ok = removeNamed(folderFd, name, shown.isEmpty() ? name : shown + '/' + name, onFailure, depth) && ok;
    return ok;
}

bool removeNamed(int folderFd, const QByteArray &name, const QByteArray &shown,
                 const std::function<void(const QByteArray &, const QString &)> &onFailure, int depth)
{
    // A file, a link or anything else that is not a folder goes at once.
    if (::unlinkat(folderFd, name.constData(), 0) == 0)
        return true;
    // An entry that is already gone counts as removed, so two removals at the same time do not
    // report each other's work.
    if (errno == ENOENT)
        return true;
    // unlinkat() refuses a folder with EISDIR on Linux and EPERM by POSIX; other errors are final.
    if (errno != EISDIR && errno != EPERM) {
        if (onFailure)
            onFailure(shown, systemError(errno));
        return false;
    }
    // A folder: opened without following a link (one that took its place
    // meanwhile is refused here, and removed as a link on the next pass).
    constexpr int kDeepest = 256;
    // Each level keeps one descriptor open and one call on the stack, so the depth is bounded. At
    // 256 the folder is not opened and ELOOP is reported.
    const int sub = depth < kDeepest ? ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (sub < 0) {
        const int e = depth < kDeepest ? errno : ELOOP;
        // ELOOP or ENOTDIR from openat() means that the name is no folder now, so it is unlinked
        // like a file.
        if ((e == ELOOP || e == ENOTDIR) && depth < kDeepest && ::unlinkat(folderFd, name.constData(), 0) == 0)
            return true;
        if (onFailure)
            onFailure(shown, systemError(e));
        return false;
    }
    const bool inner = removeAllIn(sub, shown, onFailure, depth + 1);
    ::close(sub);
    // When something inside is left, the folder cannot go either. Its own failure is reported only
    // if `inner` is true, as otherwise the cause has been reported already.
    if (::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return inner;
    if (inner && onFailure)
        onFailure(shown, systemError(errno));
    return false;
}

} // namespace

// Starts with an empty `shown`, so failures are named relative to this folder, which itself stays.
// A negative descriptor returns false without a report.
bool removeContents(int folderFd, const std::function<void(const QByteArray &, const QString &)> &onFailure)
{
    return folderFd >= 0 && removeAllIn(folderFd, {}, onFailure, 0);
}

bool removeEntry(int folderFd, const QByteArray &name, QString *error)
{
    QString first;
    // The walk may fail many times; the first reason is kept, as later ones often follow from it.
    const bool ok = removeNamed(folderFd, name, name, [&](const QByteArray &, const QString &why) {
        if (first.isEmpty())
            first = why;
    }, 0);
    if (!ok && error)
        *error = first;
    return ok;
}

// Opens the parent and removes the last name relative to it. A missing entry counts as success, a
// missing parent as failure.
bool removeTree(const QString &path, QString *error)
{
    const QString absolute = absolutePath(path);
    const Descriptor folder = openFolder(folderPart(absolute), error);
    return folder.isOpen() && removeEntry(folder.get(), pathBytes(namePart(absolute)), error);
}

// ---- Moving into place ----

Publish publish(int fromFd, const QByteArray &name, int toFd, const QByteArray &toName, bool replace, QString *error)
{
    if (replace) {
        // A rename would silently replace a link, a socket or a device too, so only a regular file
        // or a free name is accepted.
        const EntryKind there = entryKind(toFd, toName);
        if (there != EntryKind::Missing && there != EntryKind::Regular) {
            if (error)
                *error = QStringLiteral("%1 stands there now").arg(describeKind(there));
            return Publish::NotAFile;
        }
        if (::renameat(fromFd, name.constData(), toFd, toName.constData()) == 0)
            return Publish::Moved;
        setError(error, errno);
        return Publish::Failed;
    }
    // The system tests and renames in one step: a name taken just before gives EEXIST, and nothing
    // is overwritten.
    int r = ::renameat2(fromFd, name.constData(), toFd, toName.constData(), RENAME_NOREPLACE);
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // The file system cannot rename without replacing: link, then unlink.
        r = ::linkat(fromFd, name.constData(), toFd, toName.constData(), 0);
        if (r == 0)
            ::unlinkat(fromFd, name.constData(), 0);
    }
    if (r == 0)
        return Publish::Moved;
    // errno is saved before the message is built, since calls made for that may change it.
    const int e = errno;
    setError(error, e);
    return e == EEXIST ? Publish::AlreadyExists : Publish::Failed;
}

// ---- Owners ----

namespace {
QByteArray readSmallFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(256).trimmed();
}

// readlink() gives no terminating zero; the length comes from its result. Failure gives an empty
// value.
QByteArray linkText(const char *path)
{
    char buffer[256];
    const ssize_t n = ::readlink(path, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// The values of the record never hold a line break or an "=" at their start.
QByteArray oneLine(QByteArray value)
{
    value.replace('\n', ' ');
    return value;
}
} // namespace

// One "key=value" per line, read back by Owner::parse(). oneLine() keeps a line break in a value
// from starting a line of its own.
QByteArray Owner::text() const
{
    return "host=" + oneLine(host) + "\nboot=" + oneLine(bootId) + "\npidns=" + oneLine(pidNamespace)
           + "\npid=" + QByteArray::number(pid) + "\n";
}

// Lines split at their first "=", so a value may contain more of them. Unknown keys and lines
// without a key are skipped, and missing ones leave their field as it was built.
Owner Owner::parse(const QByteArray &text)
{
    Owner owner;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        if (key == "host")
            owner.host = value;
        else if (key == "boot")
            owner.bootId = value;
        else if (key == "pidns")
            owner.pidNamespace = value;
        else if (key == "pid") {
            bool ok = false;
            const qint64 pid = value.toLongLong(&ok);
            // A number that cannot be a process id becomes 0, which isStale() treats as "no
            // record". The upper limit keeps the later cast to pid_t from changing the value.
            owner.pid = ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid : 0;
        }
    }
    // A process id means nothing without the host it belongs to.
    if (owner.host.isEmpty())
        owner.pid = 0;
    return owner;
}

Owner thisProcess()
{
    Owner owner;
    char host[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends even a name that was
    // cut.
    if (::gethostname(host, sizeof host - 1) == 0)
        owner.host = QByteArray(host);
    owner.bootId = readSmallFile("/proc/sys/kernel/random/boot_id");
    owner.pidNamespace = linkText("/proc/self/ns/pid");
    owner.pid = ::getpid();
    return owner;
}

// Decides whether a folder's maker is gone; in doubt the folder stays. Either the process id
// proves it or the lock does.
bool isStale(const FolderFacts &facts, const Owner &ours)
{
    if (facts.owner.pid <= 0)
        return false; // no record: nothing proves its maker is gone
    // The id counts only when both sides share a process space and our own boot id and namespace
    // could be read: the same number elsewhere is another process. If 4242 is gone here, its
    // folder is stale; if the number was reused, pidExists is true and the lock decides.
    if (facts.owner.sameProcessSpace(ours) && !ours.bootId.isEmpty() && !ours.pidNamespace.isEmpty()
        && !facts.pidExists && facts.owner.pid != ours.pid)
        return true;
    // A maker holds its record's lock for as long as it lives (a process
    // that took over its number does not).
    return facts.lockFree && facts.lockingShared;
}

bool lockingIsShared(int folderFd)
{
    struct statfs fs {};
    if (::fstatfs(folderFd, &fs) != 0)
        return false;
    // A free lock proves something only where every process using the file system sees it. For
    // other types the answer is false, so the lock alone never makes a folder stale there.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0x858458F6UL: // ramfs
    case 0xF2F52010UL: // f2fs
        return true;
    default:
        return false;
    }
}

// ---- Private folders ----

namespace {

QByteArray randomTail()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    // Falls back to std::rand() when the system gives too few bytes. A repeated name does no harm:
    // mkdirat() refuses it and create() tries again.
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        for (unsigned char &r : random)
            r = static_cast<unsigned char>(std::rand());
    }
    QByteArray tail;
    // The size less 1 leaves out the terminating zero, so 62 letters remain: a byte of 200 gives
    // index 14, "o".
    for (unsigned char r : random)
        tail += letters[r % (sizeof letters - 1)];
    return tail;
}

// The parent's path, for messages only.
QString folderPathOf(int fd)
{
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    return n > 0 ? pathFromBytes(QByteArray(buffer, n)) : QString();
}

// Tells whether `name` still stands for the opened folder: device and inode together identify it.
// A link is not followed, so one pointing to the folder does not match.
bool sameInode(int fd, int parentFd, const QByteArray &name)
{
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::fstatat(parentFd, name.constData(), &b, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISDIR(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Nothing in the folder but "." and "..".
bool isEmptyFolder(int fd)
{
    // A folder that cannot be listed counts as not empty, so create() does not use it.
    DIR *dir = openListing(fd);
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

} // namespace

bool PrivateFolder::create(const QString &parent, const QByteArray &prefix, QString *error)
{
    Descriptor folder = openFolder(parent, error);
    if (!folder.isOpen())
        return false;
    // The other overload duplicates the descriptor, so `folder` may close on return.
    return create(folder.get(), prefix, error);
}

bool PrivateFolder::create(int parentFd, const QByteArray &prefix, QString *error)
{
    // An object holds one folder at a time; the one from an earlier create() is removed first,
    // even if this call fails.
    remove();
    // A duplicate of its own lets remove() work after the caller has closed parentFd.
    Descriptor parent(::fcntl(parentFd, F_DUPFD_CLOEXEC, 0));
    if (!parent.isOpen()) {
        setError(error, errno);
        return false;
    }
    bool replaced = false; // a new folder was no longer there to open
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = prefix + randomTail();
        // mkdirat() fails on a name in use, a link included, so an existing entry is never taken
        // over. Only that error leads to another name; others would repeat.
        if (::mkdirat(parent.get(), name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            setError(error, errno);
            return false;
        }
        // Opened without following a link; it must be the empty folder of
        // this user, reachable by nobody else, that was just made: a name
        // swapped meanwhile gives another folder (or none), which is left
        // alone.
        Descriptor fd(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 0777) != 0700
            || !isEmptyFolder(fd.get())) {
            replaced = true;
            continue;
        }
        // The record of its maker, locked for as long as it lives.
        Descriptor record(::openat(fd.get(), kRecordName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // O_EXCL means the record must be new. If it cannot be made, the folder is still empty and
        // goes with a plain AT_REMOVEDIR.
        if (!record.isOpen()) {
            const int e = errno;
            ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR);
            setError(error, e);
            return false;
        }
        ::flock(record.get(), LOCK_EX | LOCK_NB);
        // The text is written after the lock was asked for. A sweep skips a record without a
        // process id, so it cannot judge the folder by its lock too early.
        const QByteArray text = thisProcess().text();
        // A short write counts as failure: a partial record might lack the process id, and no
        // sweep would remove the folder later.
        if (::write(record.get(), text.constData(), size_t(text.size())) != ssize_t(text.size())) {
            const int e = errno ? errno : ENOSPC;
            record.reset();
            removeContents(fd.get());
            ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR);
            setError(error, e);
            return false;
        }
        // Sharing goes by number, and the moves below keep the number, so the entry stays until
        // m_fd is reset.
        shareWithTools(fd.get());
        m_parent = std::move(parent);
        m_fd = std::move(fd);
        m_record = std::move(record);
        m_name = name;
        m_display = folderPathOf(m_parent.get()) + QLatin1Char('/') + pathFromBytes(name);
        return true;
    }
    // After 100 attempts the message tells folders swapped after their making from names that were
    // all taken.
    if (error)
        *error = replaced ? QStringLiteral("every new private folder there was replaced by someone else before it could be used")
                          : systemError(EEXIST);
    return false;
}

// Does nothing without a folder, so it may be called repeatedly.
void PrivateFolder::remove()
{
    if (!m_fd.isOpen())
        return;
    // Closing the record frees its lock. A sweep elsewhere may then join in, which is harmless
    // since entries already gone count as removed.
    m_record.reset();
    removeContents(m_fd.get());
    // The name is removed only while it still stands for this folder; a
    // folder someone moved away stays where they put it (empty).
    if (sameInode(m_fd.get(), m_parent.get(), m_name))
        ::unlinkat(m_parent.get(), m_name.constData(), AT_REMOVEDIR);
    // Comes after the inode comparison, which needs both descriptors open; it also takes the
    // folder off the shared list.
    m_fd.reset();
    m_parent.reset();
    m_name.clear();
    m_display.clear();
}

// ---- Sweeping ----

int sweepStaleFolders(const QString &parent, const QByteArray &prefix)
{
    const Descriptor folder = openFolder(parent);
    return folder.isOpen() ? sweepStaleFolders(folder.get(), prefix) : 0;
}

// Removes the folders named with `prefix` whose maker is gone and returns how many went. Whatever
// cannot be opened, read or judged is skipped.
int sweepStaleFolders(int parentFd, const QByteArray &prefix)
{
    std::vector<QByteArray> candidates;
    {
        DIR *dir = openListing(parentFd);
        if (!dir)
            return 0;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            // The bare prefix is not a name create() makes, since a random tail follows it.
            if (name.startsWith(prefix) && name.size() > prefix.size())
                candidates.push_back(name);
        }
        ::closedir(dir);
    }
    const Owner ours = thisProcess();
    const bool shared = lockingIsShared(parentFd);
    int removed = 0;
    for (const QByteArray &name : candidates) {
        const Descriptor fd(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        // Links, files and folders of other users are passed over.
        if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        // O_NONBLOCK keeps the open from waiting if something like a pipe has the record's name;
        // the S_ISREG test then rejects it.
        const Descriptor record(
            ::openat(fd.get(), PrivateFolder::kRecordName, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat rs {};
        if (!record.isOpen() || ::fstat(record.get(), &rs) != 0 || !S_ISREG(rs.st_mode))
            continue;
        char text[1024];
        const ssize_t n = ::pread(record.get(), text, sizeof text, 0);
        FolderFacts facts;
        // An empty or unreadable record gives process id 0 and the folder is kept; its maker may
        // still be writing it.
        facts.owner = Owner::parse(n > 0 ? QByteArray(text, n) : QByteArray());
        if (facts.owner.pid <= 0)
            continue;
        // Signal 0 only asks whether the process exists. EPERM means that it does but belongs to
        // someone else, so only ESRCH counts as gone.
        facts.pidExists = ::kill(pid_t(facts.owner.pid), 0) == 0 || errno != ESRCH;
        // The lock, taken here when free and held while the folder goes; a
        // byte-range lock (as a network client's flock arrives) counts as
        // held too.
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        // flock() conflicts between separate opens even within one process, so this process's own
        // folders show as locked too. The zero start and length in `range` cover the whole file.
        facts.lockFree = ::flock(record.get(), LOCK_EX | LOCK_NB) == 0
                         && ::fcntl(record.get(), F_OFD_GETLK, &range) == 0 && range.l_type == F_UNLCK;
        facts.lockingShared = shared;
        // Moving on closes `record`, which gives back a lock taken just above.
        if (!isStale(facts, ours))
            continue;
        removeContents(fd.get());
        // Counted only when the name itself went; a folder with leftovers stays and is not
        // counted.
        if (sameInode(fd.get(), parentFd, name) && ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0)
            ++removed;
    }
    return removed;
}

} // namespace files
