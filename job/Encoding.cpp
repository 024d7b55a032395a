/*
 * Turns encoding choices into argument lists and filter text for an external encoder, and keeps a
 * result in a private folder until it is complete. The argument builders are pure functions:
 * settings pass through boundedForFrame() first if the frame size is to limit memory, then through
 * videoEncoderArguments(). A PrivateResult goes through create(), a write to path(), then commit()
 * or discard(). The process id in the folder's name ties the two halves of the cleanup together:
 * create() puts it there, and removeStalePrivateFolders() reads it back to see whether the maker
 * still runs.
 */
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
#include <sys/stat.h>
#include <unistd.h>

namespace encoding {

namespace {
// The one name under which a result is written, inside its private folder.
const char *const kResultName = "result.mp4";
} // namespace

QStringList videoEncoderArguments(const EncoderSettings &settings)
{
    QStringList args = {
        QStringLiteral("-c:v"), QStringLiteral("libx264"),     QStringLiteral("-preset"),  settings.preset,
        QStringLiteral("-crf"), QString::number(settings.crf), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    // Zero leaves the option out, so x264 decides for itself.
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
    // An unknown preset counts as the longest lookahead in the table, so the bound is applied
    // rather than missed.
    return frames.value(preset, 60);
}
} // namespace

int boundedDecoderThreads(int width, int height, int cpus)
{
    // The inner max keeps a 0 x 0 size from dividing by zero. At 3840 x 2160 this gives 8 threads:
    // 16 CPUs get 8, while 8 CPUs get 0, the decoder's own choice.
    const long long threads = std::max(1LL, kEncoderThreadPixels / std::max(1LL, (long long)width * height));
    return threads < std::max(1, cpus) ? int(threads) : 0;
}

EncoderSettings boundedForFrame(EncoderSettings settings, int width, int height, int cpus)
{
    const long long pixels = std::max(1LL, (long long)width * height);
    // x264's own choice: 1.5 frame threads per CPU, and its preset's lookahead.
    const long long ownThreads = std::max(1, cpus) * 3LL / 2;
    const long long threads = std::max(1LL, kEncoderThreadPixels / pixels);
    // On 16 CPUs x264 would take 24 threads: 4K allows 8 and is cut, 1080p allows 32 and stays as
    // it is. A smaller count set by the caller is kept.
    if (threads < ownThreads && (settings.threads <= 0 || settings.threads > threads))
        settings.threads = int(threads);
    const long long lookahead = std::max(1LL, kEncoderLookaheadPixels / pixels);
    const int own = settings.lookahead > 0 ? settings.lookahead : presetLookahead(settings.preset);
    // With "fast" (30 frames), 4K is cut to 10 and 1080p, which allows 40, is untouched. Presets
    // with 0 never get a lookahead here, as the bound is at least 1.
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
    // Adds the remainder to each side: 1921 x 1080 becomes 1922 x 1080.
    return QStringLiteral("pad=%1:%2:0:0:black").arg(width + width % 2).arg(height + height % 2);
}

QString frameRateText(float fps, RateForm form)
{
    if (form == RateForm::Printf)
        return QString::asprintf("%f", double(fps));
    for (int base : {24, 30, 60, 120}) {
        const double ntsc = base * 1000.0 / 1001.0;
        // The tolerance takes in rounded rates such as 29.97 (30000/1001 is 29.97003), yet stays
        // well below the 0.024 between 23.976 and 24, so whole rates fall through to the next
        // test.
        if (std::fabs(double(fps) - ntsc) < 0.005)
            return QStringLiteral("%1/1001").arg(base * 1000);
    }
    const double whole = std::round(double(fps));
    if (std::fabs(double(fps) - whole) < 1e-4)
        return QString::number(qint64(whole));
    return QString::number(double(fps), 'f', 6);
}

int removeStalePrivateFolders(const QString &folder)
{
    static const QRegularExpression name(QStringLiteral(R"(^\.mirlonda-(\d+)-[A-Za-z0-9]{6}$)"));
    int removed = 0;
    // Hidden is needed because the folder names begin with a dot.
    const QStringList entries = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch m = name.match(entry);
        bool ok = false;
        const qint64 pid = m.hasMatch() ? m.captured(1).toLongLong(&ok) : 0;
        // kill() gives 0 and negative ids a meaning of their own, and a larger one would not
        // survive the cast to pid_t. This process's own folders may still be in use.
        if (!ok || pid <= 0 || pid == ::getpid() || pid > std::numeric_limits<pid_t>::max())
            continue;
        // Only a real folder of this user, made by a process that is gone
        // (a process of another user counts as alive).
        const QString path = QDir(folder).filePath(entry);
        struct stat st {};
        // lstat() does not follow links, so a link with a matching name is passed over.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        // Signal 0 delivers nothing and only asks whether the process exists; any error but ESRCH
        // leaves the folder alone.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}

bool PrivateResult::create(const QString &finalPath, QString *error)
{
    discard();
    const QFileInfo target(finalPath);
    removeStalePrivateFolders(target.absolutePath());
    QByteArray pattern =
        QFile::encodeName(target.absolutePath() + QStringLiteral("/.mirlonda-%1-XXXXXX").arg(::getpid()));
    // mkdtemp makes the folder with mode 0700 under a fresh name, or fails.
    if (!::mkdtemp(pattern.data())) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // mkdtemp has replaced the X's in `pattern` itself, so the real name is read from there. Set
    // only on success, m_folder is what isValid() goes by.
    m_folder = QFile::decodeName(pattern);
    m_final = target.absoluteFilePath();
    return true;
}

QString PrivateResult::path() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QLatin1Char('/') + QLatin1String(kResultName);
}

MoveResult PrivateResult::commit(bool replace, QString *error)
{
    // The move comes first, since discard() deletes the folder the result lies in. A failed move
    // therefore loses the result too.
    const MoveResult moved = moveIntoPlace(path(), m_final, replace, error);
    discard();
    return moved;
}

void PrivateResult::discard()
{
    // An empty path means the current directory to QDir, so without this check the removal below
    // would empty that instead.
    if (m_folder.isEmpty())
        return;
    // Only this user can enter the folder, and nothing in it is a link
    // unless this process made one: removing it removes nothing else.
    QDir(m_folder).removeRecursively();
    // Makes a second call harmless, such as the destructor's after commit().
    m_folder.clear();
}

} // namespace encoding
