#include "app/Folders.h"

#include <QCoreApplication>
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
    m_error.clear();
    if (m_lock && m_lock->isLocked())
        return Outcome::Acquired;
    if (!QDir().mkpath(QFileInfo(m_path).path())) {
        m_error = QCoreApplication::translate("folders", "its folder cannot be created");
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
        m_error = QCoreApplication::translate("folders", "permission denied");
        break;
    default:
        m_error = QCoreApplication::translate("folders", "the lock file cannot be written");
        break;
    }
    m_lock.reset();
    return Outcome::Failed;
}

QString messageAlreadyRunning(const QString &workFolder, qint64 holderPid)
{
    const QString who = holderPid > 0 ? QStringLiteral(" (process %1)").arg(holderPid) : QString();
    return QCoreApplication::translate(
               "folders", "Mirlonda is already running%1 and uses the working folder %2. Only one Mirlonda can run at "
                          "a time: switch to the one that is running, or quit it and start Mirlonda again.")
        .arg(who, QDir::toNativeSeparators(workFolder));
}

QString messageCannotLock(const QString &lockFile, const QString &why)
{
    return QCoreApplication::translate(
               "folders", "Mirlonda cannot make sure that it is the only one using its working folders: the lock "
                          "file %1 cannot be created (%2). Check that you may write in that folder, then start "
                          "Mirlonda again.")
        .arg(QDir::toNativeSeparators(lockFile), why);
}
