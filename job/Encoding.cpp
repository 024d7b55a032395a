/*
 * Turns encoder settings, a chosen container and a description of the source's tracks into ffmpeg
 * argument lists, and holds the result in a private place until it gets its final name. One table
 * of containers answers the name and extension lookups; chooseOutputFormat settles an
 * OutputFormat, which then steers the video, sound, muxer and animation arguments. The argument
 * builders run no tool and return lists for the caller to join. PrivateResult is the part with
 * state: create() checks the destination and opens a private folder beside it, or the device
 * itself, a tool writes to path(), and commit() publishes the file or discard() drops it.
 */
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

// Preset, crf and pixel format are written every time. The other settings count as unset when
// zero, negative or empty, and are then left out, so that x264 or its preset decides them.
QStringList videoEncoderArguments(const EncoderSettings &settings)
{
    QStringList args = {
        QStringLiteral("-c:v"), QStringLiteral("libx264"),     QStringLiteral("-preset"),  settings.preset,
        QStringLiteral("-crf"), QString::number(settings.crf), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    if (settings.threads > 0)
        args << QStringLiteral("-threads") << QString::number(settings.threads);
    // All x264 settings go into one -x264-params value, joined by colons. The tuning may itself
    // hold several pairs: "aq-mode=2:psy=0" with 2 references gives "aq-mode=2:psy=0:ref=2".
    QStringList params;
    if (!settings.tuning.isEmpty())
        params << settings.tuning;
    if (settings.references > 0)
        params << QStringLiteral("ref=%1").arg(settings.references);
    if (!settings.motionSearch.isEmpty())
        params << QStringLiteral("me=") + settings.motionSearch;
    if (settings.lookahead > 0)
        params << QStringLiteral("rc-lookahead=%1").arg(settings.lookahead);
    if (!params.isEmpty())
        args << QStringLiteral("-x264-params") << params.join(QLatin1Char(':'));
    return args;
}

// Starts from the defaults of EncoderSettings and changes just the preset and the reference count,
// so a new default for another field reaches the job as well.
EncoderSettings jobEncoderSettings()
{
    EncoderSettings settings;
    settings.preset = QString::fromLatin1(kJobPreset);
    settings.references = kJobReferences;
    return settings;
}

// An empty string means no tuning, which videoEncoderArguments then leaves out; a look not listed
// here gets x264's plain behaviour.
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

// Fills in the look's tuning where none is set. A tuning the caller has chosen wins as a whole;
// the two are not merged.
EncoderSettings forLook(EncoderSettings settings, std::uint64_t effectType)
{
    if (settings.tuning.isEmpty())
        settings.tuning = lookTuning(effectType);
    return settings;
}

// Completes the settings for one stream. The order matters: values left unset are filled first,
// and boundedForFrame comes last so that it can still lower the thread count set here.
EncoderSettings forStream(EncoderSettings settings, std::uint64_t effectType, int width, int height, int cpus)
{
    cpus = std::max(1, cpus);
    settings = forLook(settings, effectType);
    // The cheaper search, one reference and the diamond pattern, goes with the default preset
    // alone. Any other preset was picked for its own trade of speed against size and keeps its
    // values, as do references and motion search already set.
    if (settings.preset == QLatin1String(kDefaultPreset)) {
        if (settings.references <= 0)
            settings.references = 1;
        if (settings.motionSearch.isEmpty())
            settings.motionSearch = QStringLiteral("dia");
    }
    if (settings.threads <= 0)
        settings.threads = cpus;
    return boundedForFrame(settings, width, height, cpus);
}

namespace {
// The frames each x264 preset looks ahead (its rc-lookahead).
int presetLookahead(const QString &preset)
{
    static const QHash<QString, int> frames = {
        {QStringLiteral("ultrafast"), 0}, {QStringLiteral("superfast"), 0}, {QStringLiteral("veryfast"), 10},
        {QStringLiteral("faster"), 20},   {QStringLiteral("fast"), 30},      {QStringLiteral("medium"), 40},
        {QStringLiteral("slow"), 50},     {QStringLiteral("slower"), 60},    {QStringLiteral("veryslow"), 60}};
    // An unlisted preset counts as the longest lookahead in the table, so boundedForFrame limits
    // it rather than taking it to be small.
    return frames.value(preset, 60);
}
} // namespace

// Gives the decoder thread count for a frame size, or 0 when the pixel budget allows at least as
// many threads as there are CPUs and no limit is needed. With 8 CPUs, a budget worth 3 threads
// gives 3, and one worth 8 or more gives 0.
int boundedDecoderThreads(int width, int height, int cpus)
{
    // The product is taken in 64 bits, since large dimensions could overflow an int. The inner max
    // keeps an unknown size of 0 from dividing by zero, and the outer one leaves at least one
    // thread for a huge frame.
    const long long threads = std::max(1LL, kEncoderThreadPixels / std::max(1LL, (long long)width * height));
    return threads < std::max(1, cpus) ? int(threads) : 0;
}

// Limits threads and lookahead by frame size, because each frame thread and each frame looked
// ahead keeps whole pictures in memory. Both limits lower a value and do not raise one; where
// x264's own choice already fits, the field stays as it came.
EncoderSettings boundedForFrame(EncoderSettings settings, int width, int height, int cpus)
{
    const long long pixels = std::max(1LL, (long long)width * height);
    // x264's own choice: 1.5 frame threads per CPU, and its preset's lookahead.
    const long long ownThreads = std::max(1, cpus) * 3LL / 2;
    // With 8 CPUs x264 would take 12 threads. If the budget gives 6, an unset count or 10 becomes
    // 6, while 4 stays 4; if it gives 12 or more, nothing is changed.
    const long long threads = std::max(1LL, kEncoderThreadPixels / pixels);
    if (threads < ownThreads && (settings.threads <= 0 || settings.threads > threads))
        settings.threads = int(threads);
    // The limit is compared with the lookahead that will really apply, the explicit one or else
    // the preset's. For "medium" (40) a budget of 16 frames sets 16, and one of 50 leaves the
    // field unset. A preset that looks 0 frames ahead is untouched, as the budget is at least 1.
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

// Encoding in yuv420p needs even dimensions, since each colour sample covers two pixels each way.
// The result is empty when no padding is needed, so a caller building a filter chain has to allow
// for that.
QString evenPaddingFilter(int width, int height)
{
    // With the size unknown, the tool works out the same rounding from its input: ceil(iw/2)*2
    // turns 1279 into 1280 and leaves 1280 alone.
    if (width <= 0 || height <= 0)
        return QStringLiteral("pad=ceil(iw/2)*2:ceil(ih/2)*2");
    if (width % 2 == 0 && height % 2 == 0)
        return {};
    // The picture stays at 0:0, so the extra black column or row falls at the right or bottom:
    // 1279x719 gives pad=1280:720:0:0:black.
    return QStringLiteral("pad=%1:%2:0:0:black").arg(width + width % 2).arg(height + height % 2);
}

// Writes the rate in the form asked for. Outside the Printf form an exact fraction or whole number
// is preferred, because a rounded decimal would let the timestamps drift over a long clip.
QString frameRateText(float fps, RateForm form)
{
    if (form == RateForm::Printf)
        return QString::asprintf("%f", double(fps));
    // The NTSC rates are tried before the whole ones. The tolerance of 0.005 takes in rounded
    // values: 23.98 lies about 0.004 from 23.976 and gives 24000/1001. A true 24 is 0.024 away and
    // falls through to the whole number.
    for (int base : {24, 30, 60, 120}) {
        const double ntsc = base * 1000.0 / 1001.0;
        if (std::fabs(double(fps) - ntsc) < 0.005)
            return QStringLiteral("%1/1001").arg(base * 1000);
    }
    const double whole = std::round(double(fps));
    if (std::fabs(double(fps) - whole) < 1e-4)
        return QString::number(qint64(whole));
    // Anything else keeps six decimals, so 12.5 is written as 12.500000.
    return QString::number(double(fps), 'f', 6);
}

namespace {
// One row for each container. The name is what the user types and reads, the extensions are what a
// file name may end in.
struct ContainerInfo {
    Container container;
    const char *name;
    QStringList extensions; // the first is the one written
};
// The one table behind every name and extension lookup here. Its order shows: containers() and the
// error texts list the formats in it, and the first row is infoOf's fallback. Being static, it
// outlives the references handed out.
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
    // Reached for a value without a row in the table. It gives the MP4 row, so the function has a
    // valid reference to return.
    return containerInfos().first();
}
} // namespace

QString OutputFormat::name() const { return containerName(container); }
// Gives the main extension, not the one the user typed: a format chosen from clip.m4v answers
// "mp4".
QString OutputFormat::extension() const { return infoOf(container).extensions.first(); }

// Built once from the table, so a new row there shows up here without a second list to maintain.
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

// Ignores case and matches names, not extensions: "MKV" and "Matroska" are found, while "m4v" is
// not.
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

// Goes by the last extension, ignoring case: trip.old.MKV is Matroska.
std::optional<Container> containerForFileName(const QString &fileName)
{
    const QString base = QFileInfo(fileName).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // A dot in first place marks a hidden file, not an extension, so ".mp4" has no format, just
    // like a name without a dot.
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

// Tells whether a muxer could not go back in the output to fill in its header. "-" stands for
// standard output by convention.
bool isUnseekableOutput(const QString &path)
{
    if (path == QLatin1String("-"))
        return true;
    // stat follows links, so a link to a pipe counts as the pipe. A path that cannot be looked up,
    // such as a file not yet created, counts as seekable.
    struct stat st {};
    if (::stat(files::pathBytes(path).constData(), &st) != 0)
        return false;
    return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode);
}

// Settles the container in this order: the format named by the user, then the file name's
// extension, then, for an output that cannot seek, the default in OutputFormat. An ordinary file
// with no known extension is refused instead of guessed at. `error` may be null and is written
// just when nothing is returned.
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
    // MP4 and MOV normally complete their index after the media data, which needs seeking. Into a
    // pipe they are written as fragments instead; the other containers keep their usual form.
    format.fragmented = unseekable && (format.container == Container::Mp4 || format.container == Container::Mov);
    return format;
}

// GIF and APNG take nothing from `settings`, and WebM uses its crf and threads. The x264 preset,
// tuning and search reach just the containers in the default branch: MP4, MOV and MKV.
QStringList videoArgumentsFor(const OutputFormat &format, const EncoderSettings &settings)
{
    switch (format.container) {
    case Container::Gif:
        return {QStringLiteral("-c:v"), QStringLiteral("gif")};
    case Container::Apng:
        // For APNG, 0 plays means repeating without end, as "-loop 0" does for GIF in
        // muxerArguments.
        return {QStringLiteral("-c:v"), QStringLiteral("apng"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                QStringLiteral("-plays"), QStringLiteral("0")};
    case Container::WebM: {
        // VP9's constant quality on its own scale (0..63): x264's default 23
        // looks about like VP9's 33.
        const int crf = std::clamp(settings.crf + 10, 0, 63);
        // "-b:v 0" belongs with the crf: without it libvpx-vp9 treats the crf as a quality bound
        // under a target bitrate, not as constant quality. A crf of 23 becomes 33 here, and 60 is
        // held at 63.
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

// The format is named with -f because the output path does not tell it: PrivateResult calls its
// file result.mp4 whatever the container, and a device has no extension at all.
QStringList muxerArguments(const OutputFormat &format)
{
    switch (format.container) {
    case Container::Mp4:
    case Container::Mov:
        // faststart moves the index to the front in a second pass over the finished file, which a
        // pipe cannot offer. The fragmented form writes an empty index first and describes each
        // piece as it comes.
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

// Shrinks an animation in rate and size, as these formats compress poorly. For other containers it
// returns an empty string.
QString animationFilter(const OutputFormat &format, float fps)
{
    if (!format.isPicture())
        return {};
    // A rate above 25 is lowered to 25, and a slower one is kept as it is. Dropping frames before
    // scaling saves scaling frames that would be thrown away.
    QString filter;
    if (fps > 25.0f)
        filter += QStringLiteral("fps=25,");
    // min(720,iw) keeps small pictures from being enlarged, and -2 follows the aspect ratio with
    // an even height: 1440x960 becomes 720x480. The quotes keep the comma inside min() from ending
    // the filter.
    filter += QStringLiteral("scale='min(720,iw)':-2:flags=lanczos");
    // palettegen gives its palette after it has seen the last frame, so the stream is split: one
    // copy makes the palette, the other is drawn with it. The diff mode weighs the parts that
    // change between frames.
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
    // Matroska takes nearly any codec, so just an unnamed one is sent to the encoder.
    case Container::Mkv: return !codec.isEmpty() && codec != QLatin1String("none");
    default: return false;
    }
}
// The text subtitle codec of each container, empty for none.
QString subtitleCodec(Container c, const QString &codec)
{
    // Covers text subtitles alone; the caller has already left out those made of pictures.
    // Matroska keeps the four listed text codecs as they are, and other text becomes srt.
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
// `track` is the number among the output's sound tracks, not the source's stream index, so each
// track can have its own codec and bitrate.
QStringList soundEncoderFor(Container c, int track)
{
    const QString n = QString::number(track);
    if (c == Container::WebM)
        return {QStringLiteral("-c:a:") + n, QStringLiteral("libopus"), QStringLiteral("-b:a:") + n, QStringLiteral("128k")};
    return {QStringLiteral("-c:a:") + n, QStringLiteral("aac"), QStringLiteral("-b:a:") + n, QStringLiteral("192k")};
}
// "0" clears the flags explicitly, so the tool does not mark a track as default by itself. With
// both flags set the text is "default+forced".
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

// Maps the source's sound, subtitles, metadata and chapters into the result. Two numberings meet
// here: "-map" uses the source's stream index, while the codec, metadata and disposition options
// use the position among the output's tracks of that type. With input 1, a second sound track at
// index 3 gives "-map 1:3", "-c:a:1" and "-map_metadata:s:a:1 1:s:3". The caller must therefore
// map no other sound or subtitles ahead of these.
KeptStreams keptStreamArguments(const MediaStreams &source, int input, const OutputFormat &format, const QString &firstSound)
{
    KeptStreams kept;
    if (format.isPicture())
        return kept;
    const QString in = QString::number(input);
    // The question mark in ":a:0?" makes the mapping optional, so a source without sound does not
    // fail the run. The track counts are not raised here, as it is not known whether a track
    // exists.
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
        // The job's own sound takes the place of the first track and is encoded, while language,
        // title and flags still come from the source's track. If the described source has no sound
        // tracks, `firstSound` is not mapped.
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
        // Numbered by the subtitles kept so far, not by those seen: if the first is skipped as
        // pictures, the next one is still s:0. Counting the skipped ones would aim the options at
        // the wrong output track.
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

namespace {

bool intoDevice(files::EntryKind kind) { return kind == files::EntryKind::CharDevice || kind == files::EntryKind::Fifo; }

// Opens a device or named pipe for writing; a pipe without a reader yet is
// waited for (until `cancel`).
files::Descriptor openDevice(const QString &path, const std::atomic<bool> *cancel, QString *error)
{
    const QByteArray name = files::pathBytes(path);
    for (;;) {
        // O_NONBLOCK makes opening a pipe without a reader fail at once with ENXIO instead of
        // blocking, which lets the loop look at `cancel`. It is cleared again after opening, so
        // that writes wait for a slow reader. O_NOCTTY keeps a terminal from becoming the
        // controlling one.
        const int fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            files::Descriptor device(fd);
            struct stat st {};
            // The path may have come to mean something else since it was checked, so the opened
            // descriptor itself is examined.
            if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
                if (error)
                    *error = QStringLiteral("it is no longer a device or a named pipe");
                return {};
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return device;
        }
        // ENXIO means no reader yet and EINTR a signal during the call; both are tried again, 50
        // ms apart. Any other error is final.
        if (errno != ENXIO && errno != EINTR) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
        // Looked at after a failed attempt, so an open that succeeds goes ahead even if `cancel`
        // was just set. With a null `cancel` the wait for a reader has no end.
        if (cancel && cancel->load()) {
            if (error)
                *error = QStringLiteral("interrupted");
            return {};
        }
        ::usleep(50 * 1000);
    }
}

} // namespace

// Returns an empty string when the path may be written to, otherwise the end of a sentence ("is
// …", "cannot …") that create() puts after the path. A missing entry or a regular file passes
// here; whether an existing file may be replaced is decided in commit().
QString outputRefusal(const QString &finalPath, OutputTargets targets)
{
    using files::EntryKind;
    const EntryKind kind = files::entryKindAt(finalPath);
    if (kind == EntryKind::Missing || kind == EntryKind::Regular)
        return {};
    const bool devices = targets == OutputTargets::DevicesToo;
    if (kind == EntryKind::Link) {
        // A link is accepted just when devices are allowed and it leads to one: nothing is
        // replaced then, the device behind it is written into. A link to a regular file is
        // refused, even with devices allowed.
        const EntryKind target = files::targetKindAt(finalPath);
        if (devices && intoDevice(target))
            return {};
        return QStringLiteral("is a symbolic link (to %1), which is never written through or replaced")
            .arg(files::describeKind(target == EntryKind::Missing ? EntryKind::Missing : target));
    }
    if (devices && intoDevice(kind))
        return {};
    // The reason is errno as the lookup left it, so a call added between the two could overwrite
    // it.
    if (kind == EntryKind::Unknown)
        return QStringLiteral("cannot be looked at (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QStringLiteral("is %1, not a file%2")
        .arg(files::describeKind(kind),
             devices ? QStringLiteral(" (a character device such as /dev/null, or a named pipe, is written into)")
                     : QString());
}

// Prepares one result and returns false with `error` filled in when it cannot. Whatever an earlier
// create() left is dropped first, so an object can be used again. On success either m_device or
// m_private is open, and path() and commit() go by which one it is.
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
    // The target kind is used here, so a link to a device takes this way too. There is no private
    // folder then: bytes reach the device while the tool runs and cannot be taken back.
    if (targets == OutputTargets::DevicesToo && intoDevice(files::targetKindAt(absolute))) {
        m_device = openDevice(absolute, cancel, error);
        if (!m_device.isOpen())
            return false;
        files::shareWithTools(m_device.get());
        m_final = absolute;
        return true;
    }
    // The destination folder is held by descriptor from here on, so commit() publishes into this
    // same folder even if its path is renamed meanwhile. The private folder is made inside it,
    // which lets the finished file be moved without copying across file systems.
    m_target = files::openFolder(files::folderPart(absolute), error);
    if (!m_target.isOpen())
        return false;
    // The sweep for leftovers runs before this result's own folder is made, so it cannot come
    // across it. The process ID in the new name tells apart the folders of programs running at the
    // same time.
    files::sweepStaleFolders(m_target.get(), kPrivatePrefix);
    if (!m_private.create(m_target.get(), kPrivatePrefix + QByteArray::number(qint64(::getpid())) + '-', error)) {
        m_target.reset();
        return false;
    }
    m_finalName = files::pathBytes(files::namePart(absolute));
    m_final = absolute;
    return true;
}

// The path a tool is to write to: the opened device, or result.mp4 in the private folder. It is
// empty before create() and again after commit() or discard().
QString PrivateResult::path() const
{
    if (m_device.isOpen())
        return files::toolPath(m_device.get());
    return m_private.isOpen() ? m_private.path(kResultName) : QString();
}

// Puts the finished file under its final name and ends this result. It works once: every outcome
// goes through discard(), so after AlreadyExists the encoded file is gone too, and another try
// needs a new create() and a new run of the tool.
MoveResult PrivateResult::commit(bool replace, QString *error)
{
    MoveResult moved = MoveResult::Failed;
    if (m_device.isOpen()) {
        // The device already has its bytes, so there is nothing to move, and `replace` plays no
        // part.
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
    // Has to follow publish(), which needs both folder descriptors open.
    discard();
    return moved;
}

// Leaves the object empty, and does no harm when it is so already, as create() begins with it. The
// destination folder is closed after the private one is removed, since that was created through
// its descriptor. m_final is left as it is.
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
