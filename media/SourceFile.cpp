#include "media/SourceFile.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

QString sourceFileProblem(const QString &path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0)
        return QStringLiteral("no such file");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("not a regular file (a folder)");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("not a regular file (a named pipe)");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("not a regular file (a device)");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("not a regular file (a socket)");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file");
    if (::access(name.constData(), R_OK) != 0)
        return QStringLiteral("the file cannot be read (permission denied)");
    return {};
}

QString messageCannotOpenSource(const QString &path, const QString &problem)
{
    return QStringLiteral("\"%1\" cannot be opened: %2. Mirlonda reads only ordinary video files; choose one.")
        .arg(QFileInfo(path).fileName(), problem);
}
