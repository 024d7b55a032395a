#pragma once

#include "base/Problem.h"

#include <QString>

#include <functional>
#include <memory>

// The user's documents folder: the XDG documents folder where the platform
// names one, else the home folder.
QString userDocumentsFolder();

// Creates `path` with its missing parents unless something already exists
// there. Returns false when the folder could not be made.
bool ensureFolderExists(const QString &path);

// Deletes everything inside `folder` and keeps the folder. A link inside is
// removed itself, never followed. Every failed removal is reported to `log`
// as "oops: " and the error's description; the walk goes on.
void removeAllContentInFolder(const QString &folder, const std::function<void(const QString &)> &log);

class QLockFile;

// The lock that lets one instance at a time use the working folders: a lock
// file beside them (in `documentsFolder`, which is never emptied). A lock
// left by a process that is gone is taken over; one held by a live process
// is never, however old it is.
class WorkingFolderLock {
public:
    enum class Outcome { Acquired, HeldByAnother, Failed };

    explicit WorkingFolderLock(const QString &documentsFolder);
    ~WorkingFolderLock();
    WorkingFolderLock(const WorkingFolderLock &) = delete;
    WorkingFolderLock &operator=(const WorkingFolderLock &) = delete;

    static QString lockFilePath(const QString &documentsFolder);

    // Tries once, without waiting. After HeldByAnother, holderPid() names
    // the running instance (0 when unknown); after Failed, failure() says
    // why (ProblemCode::LockFolderUncreatable, LockPermissionDenied or
    // LockUnwritable, with the lock file's path).
    Outcome acquire();
    qint64 holderPid() const { return m_holder; }
    Problem failure() const { return {m_failure, {m_path}}; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    qint64 m_holder = 0;
    ProblemCode m_failure = ProblemCode::LockUnwritable;
};

// The problem of the start-up alert when another instance holds the lock.
Problem alreadyRunning(const QString &workFolder, qint64 holderPid);
