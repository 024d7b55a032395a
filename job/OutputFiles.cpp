#include "job/OutputFiles.h"

#include "base/PrivateFolder.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool isSameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    if (::stat(files::pathBytes(a).constData(), &sa) != 0 || ::stat(files::pathBytes(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

MoveResult moveIntoPlace(const QString &from, const QString &to, bool replace, QString *error)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    int r;
    if (replace) {
        r = ::rename(a.constData(), b.constData());
    } else {
        r = ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE);
        if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // The file system cannot rename without replacing: link, then unlink.
            r = ::link(a.constData(), b.constData());
            if (r == 0)
                ::unlink(a.constData());
        }
    }
    if (r == 0)
        return MoveResult::Moved;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return errno == EEXIST ? MoveResult::AlreadyExists : MoveResult::Failed;
}
