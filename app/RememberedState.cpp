/*
 * Keeps recent files and panel folders in an INI file through QSettings. Each change is written
 * out with sync() at once, because the application ends through _exit, which runs no destructors.
 * What is read is checked against the disk first, so callers get only files and folders that
 * existed at that moment.
 */
#include "app/RememberedState.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
const QString kRecent = QStringLiteral("recent/files");
const QString kOpenFolder = QStringLiteral("panels/openFolder");
const QString kSaveFolder = QStringLiteral("panels/saveFolder");

QString existingFolder(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}
} // namespace

QStringList withRecentFile(QStringList list, const QString &path, int limit)
{
    // Removing before prepending moves a known path instead of doubling it: [b, a] with a becomes
    // [a, b]. Both steps precede the cut, so the new path survives any limit above 0.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > limit)
        list.removeLast();
    return list;
}

RememberedState::RememberedState(const QString &configFolder)
{
    const QString folder = configFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               : configFolder;
    m_settings = std::make_unique<QSettings>(QDir(folder).filePath(QStringLiteral("Mirlonda/Mirlonda.conf")),
                                             QSettings::IniFormat);
}

RememberedState::~RememberedState() = default;

QString RememberedState::fileName() const { return m_settings->fileName(); }

QStringList RememberedState::recentFiles() const
{
    QStringList files;
    // Missing files are skipped but stay stored, so a video on a drive that was unplugged shows up
    // again once it is back.
    for (const QString &path : m_settings->value(kRecent).toStringList())
        if (QFileInfo(path).isFile() && files.size() < kRecentLimit)
            files << path;
    return files;
}

void RememberedState::addRecentFile(const QString &path)
{
    // Stored absolute, since a later run may start in another working folder.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Works on the stored list, not on recentFiles(), which would lose the entries missing just
    // now.
    m_settings->setValue(kRecent, withRecentFile(m_settings->value(kRecent).toStringList(), absolute, kRecentLimit));
    m_settings->setValue(kOpenFolder, QFileInfo(absolute).absolutePath());
    m_settings->sync();
}

void RememberedState::clearRecentFiles()
{
    m_settings->remove(kRecent);
    m_settings->sync();
}

QString RememberedState::openFolder() const { return existingFolder(m_settings->value(kOpenFolder).toString()); }
QString RememberedState::saveFolder() const { return existingFolder(m_settings->value(kSaveFolder).toString()); }

void RememberedState::setSaveFolder(const QString &folder)
{
    m_settings->setValue(kSaveFolder, folder);
    m_settings->sync();
}
