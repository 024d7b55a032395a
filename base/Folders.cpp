#include "base/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

QString userDocumentsFolder()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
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
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = fs::path(folder.toStdString());
    fs::directory_iterator it(root, ec), end;
    if (ec)
        return;
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        // remove_all removes a symbolic link itself, never what it points to.
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
        if (removeError && log)
            log(QStringLiteral("oops: ") + QString::fromStdString(removeError.message()) + QStringLiteral(" (")
                + QString::fromStdString(it->path().string()) + QStringLiteral(")"));
    }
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
    return {ProblemCode::AlreadyRunning, {workFolder, holderPid > 0 ? QString::number(holderPid) : QString()}};
}
