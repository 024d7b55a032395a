#include "job/Encoding.h"

#include "settings/EffectTypes.h"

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
    if (settings.threads > 0)
        args << QStringLiteral("-threads") << QString::number(settings.threads);
    QStringList params;
    if (!settings.tuning.isEmpty())
        params << settings.tuning;
    if (settings.lookahead > 0)
        params << QStringLiteral("rc-lookahead=%1").arg(settings.lookahead);
    if (!params.isEmpty())
        args << QStringLiteral("-x264-params") << params.join(QLatin1Char(':'));
    return args;
}

QString lookTuning(std::uint64_t effectType)
{
    switch (effectType) {
    case EffectCartoon:
    case EffectToon:
        return QStringLiteral("aq-mode=2:psy=0");
    default:
        return {};
    }
}

EncoderSettings forLook(EncoderSettings settings, std::uint64_t effectType)
{
    if (settings.tuning.isEmpty())
        settings.tuning = lookTuning(effectType);
    return settings;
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

namespace {
struct ContainerInfo {
    Container container;
    const char *name;
    QStringList extensions; // the first is the one written
};
const QList<ContainerInfo> &containerInfos()
{
    static const QList<ContainerInfo> infos = {
        {Container::Mp4, "mp4", {QStringLiteral("mp4"), QStringLiteral("m4v")}},
        {Container::Mkv, "mkv", {QStringLiteral("mkv")}},
        {Container::Mov, "mov", {QStringLiteral("mov"), QStringLiteral("qt")}},
        {Container::WebM, "webm", {QStringLiteral("webm")}},
        {Container::Gif, "gif", {QStringLiteral("gif")}},
        {Container::Apng, "apng", {QStringLiteral("apng"), QStringLiteral("png")}},
    };
    return infos;
}
const ContainerInfo &infoOf(Container c)
{
    for (const ContainerInfo &info : containerInfos())
        if (info.container == c)
            return info;
    return containerInfos().first();
}
} // namespace

QString OutputFormat::name() const { return containerName(container); }
QString OutputFormat::extension() const { return infoOf(container).extensions.first(); }

const QList<Container> &containers()
{
    static const QList<Container> all = [] {
        QList<Container> list;
        for (const ContainerInfo &info : containerInfos())
            list << info.container;
        return list;
    }();
    return all;
}

QString containerName(Container container) { return QString::fromLatin1(infoOf(container).name); }

std::optional<Container> containerNamed(const QString &name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("matroska"))
        return Container::Mkv;
    for (const ContainerInfo &info : containerInfos())
        if (n == QLatin1String(info.name))
            return info.container;
    return std::nullopt;
}

std::optional<Container> containerForFileName(const QString &fileName)
{
    const QString base = QFileInfo(fileName).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return std::nullopt;
    const QString ext = base.mid(dot + 1).toLower();
    for (const ContainerInfo &info : containerInfos())
        if (info.extensions.contains(ext))
            return info.container;
    return std::nullopt;
}

QString knownExtensions()
{
    QStringList all;
    for (const ContainerInfo &info : containerInfos())
        for (const QString &ext : info.extensions)
            all << QLatin1Char('.') + ext;
    return all.join(QStringLiteral(", "));
}

bool isUnseekableOutput(const QString &path)
{
    if (path == QLatin1String("-"))
        return true;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode);
}

std::optional<OutputFormat> chooseOutputFormat(const QString &formatName, const QString &outputPath, QString *error)
{
    const bool unseekable = isUnseekableOutput(outputPath);
    OutputFormat format;
    if (!formatName.isEmpty()) {
        const std::optional<Container> named = containerNamed(formatName);
        if (!named) {
            if (error) {
                QStringList names;
                for (Container c : containers())
                    names << containerName(c);
                *error = QStringLiteral("unknown format \"%1\"; the formats are %2").arg(formatName, names.join(QStringLiteral(", ")));
            }
            return std::nullopt;
        }
        format.container = *named;
    } else if (const std::optional<Container> byName = containerForFileName(outputPath)) {
        format.container = *byName;
    } else if (!unseekable) {
        if (error)
            *error = QStringLiteral("%1 has no known video extension; name it with one of %2, or choose the format with -f")
                         .arg(outputPath, knownExtensions());
        return std::nullopt;
    }
    format.fragmented = unseekable && (format.container == Container::Mp4 || format.container == Container::Mov);
    return format;
}

QStringList videoArgumentsFor(const OutputFormat &format, const EncoderSettings &settings)
{
    switch (format.container) {
    case Container::Gif:
        return {QStringLiteral("-c:v"), QStringLiteral("gif")};
    case Container::Apng:
        return {QStringLiteral("-c:v"), QStringLiteral("apng"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                QStringLiteral("-plays"), QStringLiteral("0")};
    case Container::WebM: {
        // VP9's constant quality on its own scale (0..63): x264's default 23
        // looks about like VP9's 33.
        const int crf = std::clamp(settings.crf + 10, 0, 63);
        QStringList args = {QStringLiteral("-c:v"), QStringLiteral("libvpx-vp9"), QStringLiteral("-crf"),
                            QString::number(crf), QStringLiteral("-b:v"), QStringLiteral("0"),
                            QStringLiteral("-deadline"), QStringLiteral("good"), QStringLiteral("-cpu-used"),
                            QStringLiteral("4"), QStringLiteral("-row-mt"), QStringLiteral("1"),
                            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
        if (settings.threads > 0)
            args << QStringLiteral("-threads") << QString::number(settings.threads);
        return args;
    }
    default:
        return videoEncoderArguments(settings);
    }
}

QStringList muxerArguments(const OutputFormat &format)
{
    switch (format.container) {
    case Container::Mp4:
    case Container::Mov:
        return {QStringLiteral("-movflags"),
                format.fragmented ? QStringLiteral("frag_keyframe+empty_moov+default_base_moof") : QStringLiteral("+faststart"),
                QStringLiteral("-f"), format.container == Container::Mp4 ? QStringLiteral("mp4") : QStringLiteral("mov")};
    case Container::Mkv:
        return {QStringLiteral("-f"), QStringLiteral("matroska")};
    case Container::WebM:
        return {QStringLiteral("-f"), QStringLiteral("webm")};
    case Container::Gif:
        return {QStringLiteral("-loop"), QStringLiteral("0"), QStringLiteral("-f"), QStringLiteral("gif")};
    case Container::Apng:
        return {QStringLiteral("-f"), QStringLiteral("apng")};
    }
    return {};
}

QString animationFilter(const OutputFormat &format, float fps)
{
    if (!format.isPicture())
        return {};
    QString filter;
    if (fps > 25.0f)
        filter += QStringLiteral("fps=25,");
    filter += QStringLiteral("scale='min(720,iw)':-2:flags=lanczos");
    if (format.container == Container::Gif)
        filter += QStringLiteral(",split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=bayer:bayer_scale=5");
    return filter;
}

namespace {
// The sound codecs each container takes as they are.
bool takesSound(Container c, const QString &codec)
{
    static const QStringList mp4 = {QStringLiteral("aac"), QStringLiteral("mp3"), QStringLiteral("ac3"),
                                    QStringLiteral("eac3"), QStringLiteral("alac"), QStringLiteral("opus")};
    static const QStringList mov = {QStringLiteral("aac"), QStringLiteral("mp3"), QStringLiteral("ac3"),
                                    QStringLiteral("alac"), QStringLiteral("pcm_s16le"), QStringLiteral("pcm_s24le")};
    static const QStringList webm = {QStringLiteral("opus"), QStringLiteral("vorbis")};
    switch (c) {
    case Container::Mp4: return mp4.contains(codec);
    case Container::Mov: return mov.contains(codec);
    case Container::WebM: return webm.contains(codec);
    case Container::Mkv: return !codec.isEmpty() && codec != QLatin1String("none");
    default: return false;
    }
}
// The text subtitle codec of each container, empty for none.
QString subtitleCodec(Container c, const QString &codec)
{
    switch (c) {
    case Container::Mp4:
    case Container::Mov: return QStringLiteral("mov_text");
    case Container::WebM: return QStringLiteral("webvtt");
    case Container::Mkv:
        return codec == QLatin1String("ass") || codec == QLatin1String("ssa") || codec == QLatin1String("subrip") ||
                       codec == QLatin1String("webvtt")
                   ? QStringLiteral("copy")
                   : QStringLiteral("srt");
    default: return {};
    }
}
QStringList soundEncoderFor(Container c, int track)
{
    const QString n = QString::number(track);
    if (c == Container::WebM)
        return {QStringLiteral("-c:a:") + n, QStringLiteral("libopus"), QStringLiteral("-b:a:") + n, QStringLiteral("128k")};
    return {QStringLiteral("-c:a:") + n, QStringLiteral("aac"), QStringLiteral("-b:a:") + n, QStringLiteral("192k")};
}
QString dispositionText(const StreamEntry &s)
{
    QStringList flags;
    if (s.isDefault)
        flags << QStringLiteral("default");
    if (s.forced)
        flags << QStringLiteral("forced");
    return flags.isEmpty() ? QStringLiteral("0") : flags.join(QLatin1Char('+'));
}
} // namespace

KeptStreams keptStreamArguments(const MediaStreams &source, int input, const OutputFormat &format, const QString &firstSound)
{
    KeptStreams kept;
    if (format.isPicture())
        return kept;
    const QString in = QString::number(input);
    if (!source.ok) {
        // Not described: its first sound track, if any, encoded for the
        // container.
        kept.arguments << QStringLiteral("-map") << (firstSound.isEmpty() ? in + QStringLiteral(":a:0?") : firstSound)
                       << soundEncoderFor(format.container, 0) << QStringLiteral("-map_metadata") << in
                       << QStringLiteral("-map_chapters") << in;
        return kept;
    }
    const QList<StreamEntry> sounds = source.ofType(QStringLiteral("audio"));
    for (int i = 0; i < sounds.size(); ++i) {
        const StreamEntry &s = sounds[i];
        const QString n = QString::number(i);
        if (i == 0 && !firstSound.isEmpty()) {
            kept.arguments << QStringLiteral("-map") << firstSound << soundEncoderFor(format.container, 0);
        } else {
            kept.arguments << QStringLiteral("-map") << QStringLiteral("%1:%2").arg(in).arg(s.index);
            if (takesSound(format.container, s.codec))
                kept.arguments << QStringLiteral("-c:a:") + n << QStringLiteral("copy");
            else
                kept.arguments << soundEncoderFor(format.container, i);
        }
        // Each track's own metadata (language, title) by name: once one is
        // mapped by hand, the tool copies none by itself.
        kept.arguments << QStringLiteral("-map_metadata:s:a:") + n << QStringLiteral("%1:s:%2").arg(in).arg(s.index)
                       << QStringLiteral("-disposition:a:") + n << dispositionText(s);
        ++kept.soundTracks;
    }
    for (const StreamEntry &s : source.ofType(QStringLiteral("subtitle"))) {
        if (MediaStreams::isImageSubtitle(s.codec)) {
            kept.warnings << QStringLiteral("subtitle track %1 (%2%3) is made of pictures, which %4 cannot hold as "
                                            "text: it is left out")
                                 .arg(s.index)
                                 .arg(s.codec, s.language.isEmpty() ? QString() : QStringLiteral(", ") + s.language,
                                      format.name().toUpper());
            continue;
        }
        const QString n = QString::number(kept.subtitleTracks);
        kept.arguments << QStringLiteral("-map") << QStringLiteral("%1:%2").arg(in).arg(s.index)
                       << QStringLiteral("-c:s:") + n << subtitleCodec(format.container, s.codec)
                       << QStringLiteral("-map_metadata:s:s:") + n << QStringLiteral("%1:s:%2").arg(in).arg(s.index)
                       << QStringLiteral("-disposition:s:") + n << dispositionText(s);
        ++kept.subtitleTracks;
    }
    kept.arguments << QStringLiteral("-map_metadata") << in << QStringLiteral("-map_chapters") << in;
    return kept;
}

int removeStalePrivateFolders(const QString &folder)
{
    static const QRegularExpression name(QStringLiteral(R"(^\.mirlonda-(\d+)-[A-Za-z0-9]{6}$)"));
    int removed = 0;
    const QStringList entries = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch m = name.match(entry);
        bool ok = false;
        const qint64 pid = m.hasMatch() ? m.captured(1).toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid == ::getpid() || pid > std::numeric_limits<pid_t>::max())
            continue;
        // Only a real folder of this user, made by a process that is gone
        // (a process of another user counts as alive).
        const QString path = QDir(folder).filePath(entry);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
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
    const MoveResult moved = moveIntoPlace(path(), m_final, replace, error);
    discard();
    return moved;
}

void PrivateResult::discard()
{
    if (m_folder.isEmpty())
        return;
    // Only this user can enter the folder, and nothing in it is a link
    // unless this process made one: removing it removes nothing else.
    QDir(m_folder).removeRecursively();
    m_folder.clear();
}

} // namespace encoding
