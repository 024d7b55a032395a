#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

// Files made, handed to the media tool and removed through descriptors, so
// that a name swapped by someone else who may write in the same folder (a
// group's shared folder, TMPDIR) can never redirect a write or a removal.
namespace files {

// ---- Names as the system has them ----

// A path's bytes for the system. Qt decodes names as UTF-8 and replaces
// what is not UTF-8; pathFromBytes keeps each such byte as a lone
// surrogate (U+DC80 + the byte), which no valid UTF-8 decodes to, and
// pathBytes gives it back: the round trip is exact for every name.
QByteArray pathBytes(const QString &path);
QString pathFromBytes(const QByteArray &bytes);
// Path arithmetic on such text alone (Qt's file classes would decode the
// names again and lose those bytes): `path` made absolute against the
// current folder and cleaned; the folder part and the last name of an
// absolute path.
QString absolutePath(const QString &path);
QString folderPart(const QString &absolute);
QString namePart(const QString &path);
// Makes `path` with its missing parents (mode 0777 less the umask); false
// with the reason when it cannot.
bool makeFolders(const QString &path, QString *error = nullptr);

// ---- Descriptors ----

// An open descriptor, closed with its holder.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor &&other) noexcept : m_fd(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// Opens a folder to work in (a link on the way is followed: the caller named
// it); an invalid descriptor with *error set on failure.
Descriptor openFolder(const QString &path, QString *error = nullptr);

// The media tool reaches a descriptor of this process through
// /proc/self/fd/N/…, a path that this process opens too. The descriptors in
// this list are handed to every tool whose arguments name them (see
// argumentsForChild); they stay closed on exec for every other child.
void shareWithTools(int fd);
void stopSharingWithTools(int fd);
std::vector<int> descriptorsSharedWithTools();
// The path of `name` inside descriptor `fd` (of the folder itself when empty).
QString toolPath(int fd, const QByteArray &name = {});
// Where such a path stands among the folders (what the descriptor's folder
// was last named, its removal noted by the system's " (deleted)" left off),
// for messages and for finding what was removed; any other path as it is.
QString placeOf(const QString &path);
// `arguments` as a child sees them that gets the descriptors `keep` as 3, 4,
// … in their order: every argument that begins with the path of a shared
// descriptor ("/proc/self/fd/N") has it renumbered, and the descriptor is
// added to `keep` (once).
QStringList argumentsForChild(const QStringList &arguments, std::vector<int> *keep);

// ---- What stands at a name ----

enum class EntryKind { Missing, Regular, Folder, Link, CharDevice, Fifo, Socket, BlockDevice, Other, Unknown };
// Without following a link at the name.
EntryKind entryKind(int folderFd, const QByteArray &name);
EntryKind entryKindAt(const QString &path);
// Following links, as open() would.
EntryKind targetKindAt(const QString &path);
// "a folder", "a named pipe", "a symbolic link", …
QString describeKind(EntryKind kind);

// ---- Removing ----

// Removes everything inside the opened folder, never following a link (a
// link is removed itself). Each failure goes to `onFailure` with the
// entry's name (relative to the folder) and the system's reason; the walk
// goes on. True when nothing failed.
bool removeContents(int folderFd, const std::function<void(const QByteArray &, const QString &)> &onFailure = {});
// Removes `name` under `folderFd` with everything in it; a link there is
// removed itself.
bool removeEntry(int folderFd, const QByteArray &name, QString *error = nullptr);
// The same for a path: its folder is opened, and the last name removed
// under it (a link there goes itself, its target stays).
bool removeTree(const QString &path, QString *error = nullptr);

// ---- Moving into place ----

enum class Publish { Moved, AlreadyExists, NotAFile, Failed };
// Moves `name` from folder `fromFd` to `toName` in folder `toFd`. With
// `replace`, a regular file there is replaced in one step, and anything else
// there (a link, a device, a folder) is left alone (NotAFile); without it
// nothing there is ever replaced (AlreadyExists).
Publish publish(int fromFd, const QByteArray &name, int toFd, const QByteArray &toName, bool replace,
                QString *error = nullptr);

// ---- Who made a private folder ----

// Each private folder holds a record of the process that made it, which
// keeps it locked (flock) while it lives.
struct Owner {
    QByteArray host;         // the host's name
    QByteArray bootId;       // this boot of that host
    QByteArray pidNamespace; // the PID namespace ("pid:[4026531836]")
    qint64 pid = 0;          // in that namespace

    bool operator==(const Owner &) const = default;
    bool sameProcessSpace(const Owner &other) const
    {
        return !host.isEmpty() && host == other.host && bootId == other.bootId && pidNamespace == other.pidNamespace;
    }
    QByteArray text() const;
    static Owner parse(const QByteArray &text); // pid 0 when unreadable
};
Owner thisProcess();

// What a sweep knows of a private folder it finds.
struct FolderFacts {
    Owner owner;                 // pid 0: no readable record
    bool pidExists = true;       // the recorded pid exists here (meaningful in our own process space)
    bool lockFree = false;       // its record could be locked (nobody holds it)
    bool lockingShared = false;  // the folder's file system makes locks seen by every host that reaches it
};
// The rule: a folder is stale when its maker ran in this process space
// (host, boot and PID namespace all ours) and its process is gone; or when
// its record is unlocked on a file system whose locks every host and
// container sees (its maker held the lock while it lived). Anything else may
// be a live run elsewhere and stays.
bool isStale(const FolderFacts &facts, const Owner &ours);
// True for the file system types whose locks cannot be held unseen by
// another host or container (local disks, tmpfs); network and cluster file
// systems, whose flock may be node-local, are not.
bool lockingIsShared(int folderFd);

// ---- Private folders ----

// A folder only this user can enter (mode 0700), made under a fresh name
// in `parent` with mkdirat and opened with O_NOFOLLOW, checked to be the
// empty folder of this user that was made. Everything inside is reached
// through its descriptor, however its name is changed meanwhile. It holds
// its maker's record, locked while it lives. Destroying it removes it with
// whatever it holds.
class PrivateFolder {
public:
    static constexpr const char *kRecordName = ".owner";

    PrivateFolder() = default;
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;
    ~PrivateFolder() { remove(); }

    // `prefix` + six random characters, in `parentFd` (kept: a duplicate is
    // held). The descriptor is shared with the tools. False, with the
    // system's reason in *error, when it cannot be made.
    bool create(int parentFd, const QByteArray &prefix, QString *error);
    bool create(const QString &parent, const QByteArray &prefix, QString *error);
    bool isOpen() const { return m_fd.isOpen(); }
    int fd() const { return m_fd.get(); }
    int parentFd() const { return m_parent.get(); }
    const QByteArray &name() const { return m_name; }
    // Where it was made, for messages.
    QString displayPath() const { return m_display; }
    // The path of `name` inside it (of the folder itself when empty) for
    // this process and the tools it starts.
    QString path(const QByteArray &name = {}) const { return toolPath(fd(), name); }
    // Removes what it holds, by descriptor, then the folder itself if its
    // name still stands for it.
    void remove();

private:
    Descriptor m_parent, m_fd, m_record;
    QByteArray m_name;
    QString m_display;
};

// Removes the private folders named `prefix` + six characters in `parent`
// that are stale by isStale (only real folders of this user; nothing is
// followed or removed through a link). Returns how many went.
int sweepStaleFolders(const QString &parent, const QByteArray &prefix);
int sweepStaleFolders(int parentFd, const QByteArray &prefix);

} // namespace files
