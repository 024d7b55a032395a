#include "app/Folders.h"

#include <QDir>
#include <QFileInfo>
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
