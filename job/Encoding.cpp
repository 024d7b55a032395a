#include "job/Encoding.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace encoding {

namespace {
// The one name under which a result is written, inside its private folder.
const QByteArray kResultName = QByteArrayLiteral("result.mp4");
// The private result folders: ".mirlonda-PID-" and six characters.
const QByteArray kPrivatePrefix = QByteArrayLiteral(".mirlonda-");
} // namespace

QStringList videoEncoderArguments(const EncoderSettings &settings)
{
    QStringList args = {
        QStringLiteral("-c:v"), QStringLiteral("libx264"),     QStringLiteral("-preset"),  settings.preset,
        QStringLiteral("-crf"), QString::number(settings.crf), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    if (settings.threads > 0)
        args << QStringLiteral("-threads") << QString::number(settings.threads);
    if (settings.lookahead > 0)
        args << QStringLiteral("-x264-params") << QStringLiteral("rc-lookahead=%1").arg(settings.lookahead);
    return args;
}

namespace {
// The frames each x264 preset looks ahead (its rc-lookahead).
int presetLookahead(const QString &preset)
{
    static const QHash<QString, int> frames = {
        {QStringLiteral("ultrafast"), 0}, {QStringLiteral("superfast"), 0}, {QStringLiteral("veryfast"), 10},
        {QStringLiteral("faster"), 20},   {QStringLiteral("fast"), 30},      {QStringLiteral("medium"), 40},
        {QStringLiteral("slow"), 50},     {QStringLiteral("slower"), 60},    {QStringLiteral("veryslow"), 60}};
    return frames.value(preset, 60);
}
} // namespace

int boundedDecoderThreads(int width, int height, int cpus)
{
    const long long threads = std::max(1LL, kEncoderThreadPixels / std::max(1LL, (long long)width * height));
    return threads < std::max(1, cpus) ? int(threads) : 0;
}

EncoderSettings boundedForFrame(EncoderSettings settings, int width, int height, int cpus)
{
    const long long pixels = std::max(1LL, (long long)width * height);
    // x264's own choice: 1.5 frame threads per CPU, and its preset's lookahead.
    const long long ownThreads = std::max(1, cpus) * 3LL / 2;
    const long long threads = std::max(1LL, kEncoderThreadPixels / pixels);
    if (threads < ownThreads && (settings.threads <= 0 || settings.threads > threads))
        settings.threads = int(threads);
    const long long lookahead = std::max(1LL, kEncoderLookaheadPixels / pixels);
    const int own = settings.lookahead > 0 ? settings.lookahead : presetLookahead(settings.preset);
    if (lookahead < own)
        settings.lookahead = int(lookahead);
    return settings;
}

QStringList soundEncoderArguments(bool withSound)
{
    if (!withSound)
        return {};
    return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k")};
}

QString evenPaddingFilter(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QStringLiteral("pad=ceil(iw/2)*2:ceil(ih/2)*2");
    if (width % 2 == 0 && height % 2 == 0)
        return {};
    return QStringLiteral("pad=%1:%2:0:0:black").arg(width + width % 2).arg(height + height % 2);
}

QString frameRateText(float fps, RateForm form)
{
    if (form == RateForm::Printf)
        return QString::asprintf("%f", double(fps));
    for (int base : {24, 30, 60, 120}) {
        const double ntsc = base * 1000.0 / 1001.0;
        if (std::fabs(double(fps) - ntsc) < 0.005)
            return QStringLiteral("%1/1001").arg(base * 1000);
    }
    const double whole = std::round(double(fps));
    if (std::fabs(double(fps) - whole) < 1e-4)
        return QString::number(qint64(whole));
    return QString::number(double(fps), 'f', 6);
}

QStringList mp4MuxerArguments(bool seekable)
{
    return {QStringLiteral("-movflags"),
            seekable ? QStringLiteral("+faststart") : QStringLiteral("frag_keyframe+empty_moov"), QStringLiteral("-f"),
            QStringLiteral("mp4")};
}

int removeStalePrivateFolders(const QString &folder) { return files::sweepStaleFolders(folder, kPrivatePrefix); }

namespace {

bool intoDevice(files::EntryKind kind) { return kind == files::EntryKind::CharDevice || kind == files::EntryKind::Fifo; }

// Opens a device or named pipe for writing; a pipe without a reader yet is
// waited for (until `cancel`).
files::Descriptor openDevice(const QString &path, const std::atomic<bool> *cancel, QString *error)
{
    const QByteArray name = files::pathBytes(path);
    for (;;) {
        const int fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            files::Descriptor device(fd);
            struct stat st {};
            if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
                if (error)
                    *error = QStringLiteral("it is no longer a device or a named pipe");
                return {};
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return device;
        }
        if (errno != ENXIO && errno != EINTR) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
        if (cancel && cancel->load()) {
            if (error)
                *error = QStringLiteral("interrupted");
            return {};
        }
        ::usleep(50 * 1000);
    }
}

} // namespace

QString outputRefusal(const QString &finalPath, OutputTargets targets)
{
    using files::EntryKind;
    const EntryKind kind = files::entryKindAt(finalPath);
    if (kind == EntryKind::Missing || kind == EntryKind::Regular)
        return {};
    const bool devices = targets == OutputTargets::DevicesToo;
    if (kind == EntryKind::Link) {
        const EntryKind target = files::targetKindAt(finalPath);
        if (devices && intoDevice(target))
            return {};
        return QStringLiteral("is a symbolic link (to %1), which is never written through or replaced")
            .arg(files::describeKind(target == EntryKind::Missing ? EntryKind::Missing : target));
    }
    if (devices && intoDevice(kind))
        return {};
    if (kind == EntryKind::Unknown)
        return QStringLiteral("cannot be looked at (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QStringLiteral("is %1, not a file%2")
        .arg(files::describeKind(kind),
             devices ? QStringLiteral(" (a character device such as /dev/null, or a named pipe, is written into)")
                     : QString());
}

bool PrivateResult::create(const QString &finalPath, QString *error, OutputTargets targets,
                           const std::atomic<bool> *cancel)
{
    discard();
    // Text only: a name that is not UTF-8 keeps its bytes (files::pathBytes).
    const QString absolute = files::absolutePath(finalPath);
    const QString refused = outputRefusal(absolute, targets);
    if (!refused.isEmpty()) {
        if (error)
            *error = QDir::toNativeSeparators(absolute) + QLatin1Char(' ') + refused;
        return false;
    }
    if (targets == OutputTargets::DevicesToo && intoDevice(files::targetKindAt(absolute))) {
        m_device = openDevice(absolute, cancel, error);
        if (!m_device.isOpen())
            return false;
        files::shareWithTools(m_device.get());
        m_final = absolute;
        return true;
    }
    m_target = files::openFolder(files::folderPart(absolute), error);
    if (!m_target.isOpen())
        return false;
    files::sweepStaleFolders(m_target.get(), kPrivatePrefix);
    if (!m_private.create(m_target.get(), kPrivatePrefix + QByteArray::number(qint64(::getpid())) + '-', error)) {
        m_target.reset();
        return false;
    }
    m_finalName = files::pathBytes(files::namePart(absolute));
    m_final = absolute;
    return true;
}

QString PrivateResult::path() const
{
    if (m_device.isOpen())
        return files::toolPath(m_device.get());
    return m_private.isOpen() ? m_private.path(kResultName) : QString();
}

MoveResult PrivateResult::commit(bool replace, QString *error)
{
    MoveResult moved = MoveResult::Failed;
    if (m_device.isOpen()) {
        moved = MoveResult::Moved;
    } else if (m_private.isOpen()) {
        switch (files::publish(m_private.fd(), kResultName, m_target.get(), m_finalName, replace, error)) {
        case files::Publish::Moved: moved = MoveResult::Moved; break;
        case files::Publish::AlreadyExists: moved = MoveResult::AlreadyExists; break;
        case files::Publish::NotAFile:
        case files::Publish::Failed: moved = MoveResult::Failed; break;
        }
    } else if (error) {
        *error = QStringLiteral("nothing was written");
    }
    discard();
    return moved;
}

void PrivateResult::discard()
{
    // A device or pipe is only closed; the folder goes by its descriptor,
    // with nothing followed.
    m_device.reset();
    m_private.remove();
    m_target.reset();
    m_finalName.clear();
}

} // namespace encoding
