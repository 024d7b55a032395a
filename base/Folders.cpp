/*
 * Finds and prepares the user's folders and keeps a second instance out of them. Emptying a folder
 * goes through a descriptor from base/PrivateFolder.h, while WorkingFolderLock wraps a QLockFile
 * whose path is fixed at construction. acquire() sets the state that holderPid() and failure()
 * return, so those are read after it.
 */
#include "base/Folders.h"

#include "base/PrivateFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>


QString userDocumentsFolder()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    // "~/Docs" becomes the home path followed by "/Docs".
    if (docs.startsWith(QLatin1String("~")))
        docs = QDir::homePath() + docs.mid(1);
    return QDir::cleanPath(docs);
}

bool ensureFolderExists(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

void removeAllContentInFolder(const QString &folder, const std::function<void(const QString &)> &log)
{
    // The folder is opened once; everything in it is removed relative to it,
    // a link removed itself, never followed.
    const files::Descriptor fd = files::openFolder(folder);
    if (!fd.isOpen())
        return;
    // Names arrive relative to the folder, as in "sub/a.txt", and are joined to its path for the
    // log.
    files::removeContents(fd.get(), [&](const QByteArray &name, const QString &why) {
        if (log)
            log(QStringLiteral("oops: ") + why + QStringLiteral(" (")
                + QDir(folder).filePath(files::pathFromBytes(name)) + QStringLiteral(")"));
    });
}

WorkingFolderLock::WorkingFolderLock(const QString &documentsFolder) : m_path(lockFilePath(documentsFolder)) {}

WorkingFolderLock::~WorkingFolderLock() = default;

QString WorkingFolderLock::lockFilePath(const QString &documentsFolder)
{
    return QDir(documentsFolder).filePath(QStringLiteral(".Mirlonda.lock"));
}

WorkingFolderLock::Outcome WorkingFolderLock::acquire()
{
    m_holder = 0;
    // A repeated call while the lock is held must not build a new QLockFile: destroying the old
    // one would unlock it.
    if (m_lock && m_lock->isLocked())
        return Outcome::Acquired;
    if (!QDir().mkpath(QFileInfo(m_path).path())) {
        m_failure = ProblemCode::LockFolderUncreatable;
        return Outcome::Failed;
    }
    m_lock = std::make_unique<QLockFile>(m_path);
    // A live holder keeps its lock however long it runs; only a lock whose
    // process is gone counts as stale (QLockFile checks the process id).
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Outcome::Acquired;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host, app;
        if (m_lock->getLockInfo(&pid, &host, &app))
            m_holder = pid;
        // m_lock stays set but unlocked, so a later acquire() passes the first test and tries
        // anew.
        return Outcome::HeldByAnother;
    }
    case QLockFile::PermissionError:
        m_failure = ProblemCode::LockPermissionDenied;
        break;
    default:
        m_failure = ProblemCode::LockUnwritable;
        break;
    }
    m_lock.reset();
    return Outcome::Failed;
}

Problem alreadyRunning(const QString &workFolder, qint64 holderPid)
{
    // An unknown holder (0) becomes an empty argument rather than "0".
    return {ProblemCode::AlreadyRunning, {workFolder, holderPid > 0 ? QString::number(holderPid) : QString()}};
}
