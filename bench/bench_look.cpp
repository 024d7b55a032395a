// bench_look: how the three looks behave on real, moving video.
//
//   bench_look --photos DIR [--frames N] [--crf N] [--looks cartoon,toon,sketch]
//              [--clips static,pan] [--set FIELD=VALUE]... [--label NAME]
//
// For every photograph in DIR (scripts/fetch-photos.sh fetches them) two
// 1080p clips are made with ffmpeg, a static shot and a slow pan of 2 pixels
// a frame, both with camera grain (noise=alls=8:allf=t). Every frame goes
// through the frame effect chain of each look at its defaults, and the
// program reports per clip and look:
//   change    the source's mean absolute frame-to-frame change (0..255);
//   flicker   mean absolute frame-to-frame change of the result over the
//             source's (1 = as restless as the source);
//   mc        the same with the pan's motion taken out (each frame compared
//             with the previous one moved by the pan's step): the restlessness
//             beyond the motion; equal to the flicker on the static shot;
//   white     share of pixels that are pure white (255, 255, 255);
//   hue       share of saturated source pixels whose hue moves by more than
//             20° (or that come out grey);
//   hue0      the same against the clip without grain, so that a hue that
//             only the grain gave a pixel does not count;
//   bitrate   size of the result encoded with libx264 at the given crf over
//             the size of the bare source encoded the same way.
// Two bounds are measured beside the looks (--looks takes their names too):
//   grainfree         the clip made without grain, as if a perfect denoiser
//                     had run and nothing else: what a look that only takes
//                     the grain away scores;
//   grainfree+colour  the same through the colour adjustments at their
//                     defaults (+1.4 EV exposure among them), the floor of a
//                     look at its default colours.
// On the pan, both bounds show how much of the flicker figure is the
// picture's real motion made visible once the grain is gone.
// Portraits and real camera footage are measured by bench/look_measures.sh
// with the shared ink and motion measures.
// Every frame is steadied by the source frames before it, as a render does.
// Only the frame effect chain of the engine it is built with is used, so
// the same source builds against an earlier engine for before/after
// figures (bench/bench_look.sh does that; an engine without the steadying
// filters each frame alone). Not a timed test.
#include "effects/EffectWorkers.h"
#include "effects/FrameEffectChain.h"
#include "effects/LookRegistry.h"
#if __has_include("effects/TemporalSteadying.h")
#include "effects/TemporalSteadying.h"
#define MIRLONDA_STEADIED_FRAMES 1
#endif
#include "settings/NodeImageInformation.h"
#include "settings/RecordFields.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr qsizetype kFrameBytes = qsizetype(kWidth) * kHeight * 3;
constexpr int kPanStep = 2; // pixels a frame

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "bench_look: %s\n", qPrintable(message));
    std::exit(1);
}

// An ffmpeg run fed with raw RGB frames on its standard input, writing an
// H.264 file; finish() returns the file's size in bytes.
class Encoder {
public:
    Encoder(const QString &path, int crf) : m_path(path)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("ffmpeg"),
                        {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                         QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), "-r", "25", "-i", "-", "-c:v", "libx264",
                         "-crf", QString::number(crf), "-pix_fmt", "yuv420p", "-an", path});
        if (!m_process.waitForStarted())
            fail(QStringLiteral("cannot start ffmpeg: install it (it must be on PATH)"));
    }
    void write(const QByteArray &rgb)
    {
        m_process.write(rgb);
        while (m_process.bytesToWrite() > 0)
            m_process.waitForBytesWritten(-1);
    }
    qint64 finish()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(-1);
        if (m_process.exitCode() != 0)
            fail(QStringLiteral("ffmpeg could not encode %1").arg(m_path));
        return QFileInfo(m_path).size();
    }

private:
    QString m_path;
    QProcess m_process;
};

// The grainy 1080p frames of one clip made from a photograph.
std::vector<QByteArray> sourceFrames(const QString &photo, bool pan, int frames, bool grain = true)
{
    const QString geometry =
        pan ? QStringLiteral("scale=2112:1188:force_original_aspect_ratio=increase,crop=1920:1080:x='n*%1':y='(ih-1080)/2'").arg(kPanStep)
            : QStringLiteral("scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080");
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-loop", "1", "-i", photo, "-vf",
                  geometry + (grain ? QStringLiteral(",format=yuv420p,noise=alls=8:allf=t,format=rgb24")
                                    : QStringLiteral(",format=yuv420p,format=rgb24")),
                  "-frames:v",
                  QString::number(frames), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
        fail(QStringLiteral("ffmpeg could not make a clip of %1").arg(photo));
    const QByteArray all = ffmpeg.readAllStandardOutput();
    if (all.size() != kFrameBytes * frames)
        fail(QStringLiteral("ffmpeg gave %1 bytes for %2 frames of %3").arg(all.size()).arg(frames).arg(photo));
    std::vector<QByteArray> out;
    for (int i = 0; i < frames; ++i)
        out.push_back(all.mid(kFrameBytes * i, kFrameBytes));
    return out;
}

QImage toImage(const QByteArray &rgb)
{
    return QImage(reinterpret_cast<const uchar *>(rgb.constData()), kWidth, kHeight, kWidth * 3, QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

// The look of source[k] as a render gives it.
QImage videoFrameLook(const std::vector<QByteArray> &source, std::size_t k, const NodeImageInformation &record)
{
#ifdef MIRLONDA_STEADIED_FRAMES
    std::vector<QImage> previous;
    for (std::size_t i = 1; i <= std::size_t(effects::kSteadyingFrames) && i <= k; ++i)
        previous.push_back(toImage(source[k - i]));
    return frameEffectChain(toImage(source[k]), previous, record);
#else
    return frameEffectChain(toImage(source[k]), record);
#endif
}

QByteArray toRgb(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray out(kFrameBytes, Qt::Uninitialized);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(out.data() + qsizetype(y) * kWidth * 3, rgb.constScanLine(y), std::size_t(kWidth) * 3);
    return out;
}

double meanAbsoluteChange(const QByteArray &a, const QByteArray &b)
{
    const auto *p = reinterpret_cast<const unsigned char *>(a.constData());
    const auto *q = reinterpret_cast<const unsigned char *>(b.constData());
    std::uint64_t sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        sum += std::uint64_t(std::abs(int(p[i]) - int(q[i])));
    return double(sum) / double(a.size());
}

// The same with frame b (the earlier one) moved by `shift` pixels to the
// left first: for the pan, whose content moves that far each frame, what
// changes beyond the motion.
double compensatedChange(const QByteArray &a, const QByteArray &b, int shift)
{
    const auto *p = reinterpret_cast<const unsigned char *>(a.constData());
    const auto *q = reinterpret_cast<const unsigned char *>(b.constData());
    std::uint64_t sum = 0, n = 0;
    for (int y = 0; y < kHeight; ++y) {
        const auto *pa = p + qsizetype(y) * kWidth * 3, *qb = q + qsizetype(y) * kWidth * 3 + shift * 3;
        for (int i = 0; i < (kWidth - shift) * 3; ++i)
            sum += std::uint64_t(std::abs(int(pa[i]) - int(qb[i])));
        n += std::uint64_t(kWidth - shift) * 3;
    }
    return double(sum) / double(n);
}

struct Figures {
    double flicker = 0.0, steady = 0.0, white = 0.0, hue = 0.0, clean = 0.0, bitrate = 0.0;
};

// HSV hue in degrees and saturation of 8-bit channels.
void hueAndSaturation(int r, int g, int b, double *hue, double *saturation)
{
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b}), c = hi - lo;
    *saturation = hi > 0 ? double(c) / hi : 0.0;
    if (c == 0) {
        *hue = 0.0;
        return;
    }
    double h = hi == r ? double(g - b) / c : hi == g ? 2.0 + double(b - r) / c : 4.0 + double(r - g) / c;
    h *= 60.0;
    *hue = h < 0.0 ? h + 360.0 : h;
}

struct HueCount {
    std::uint64_t saturated = 0, moved = 0, white = 0, pixels = 0;
    void add(const QByteArray &source, const QByteArray &result)
    {
        const auto *s = reinterpret_cast<const unsigned char *>(source.constData());
        const auto *r = reinterpret_cast<const unsigned char *>(result.constData());
        for (qsizetype i = 0; i < kFrameBytes; i += 3) {
            white += r[i] == 255 && r[i + 1] == 255 && r[i + 2] == 255;
            ++pixels;
            if ((i / 3) % 3 != 0)
                continue; // every third pixel is enough for the hue
            double hueA, satA, hueB, satB;
            hueAndSaturation(s[i], s[i + 1], s[i + 2], &hueA, &satA);
            if (satA < 0.3 || std::max({s[i], s[i + 1], s[i + 2]}) < 38)
                continue;
            ++saturated;
            hueAndSaturation(r[i], r[i + 1], r[i + 2], &hueB, &satB);
            const int chroma = std::max({r[i], r[i + 1], r[i + 2]}) - std::min({r[i], r[i + 1], r[i + 2]});
            double d = std::fabs(hueA - hueB);
            d = std::min(d, 360.0 - d);
            moved += chroma < 8 || d > 20.0;
        }
    }
};

// Looks are the record's effect types; the bounds are numbered after them.
constexpr std::uint64_t kGrainFree = 10, kGrainFreeColour = 11;
const char *lookName(std::uint64_t type)
{
    if (const effects::Look *look = effects::lookOfType(type))
        return look->name;
    return type == kGrainFree ? "grainfree" : "grainfree+colour";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString photos, label = QStringLiteral("this build");
    int frames = 24, crf = 23;
    std::vector<std::uint64_t> looks;
    for (const effects::Look &look : effects::looks())
        looks.push_back(look.type);
    looks.insert(looks.end(), {kGrainFree, kGrainFreeColour});
    std::vector<bool> clips = {false, true};
    QStringList settings;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        auto value = [&]() {
            if (i + 1 >= args.size())
                fail(QStringLiteral("%1 needs a value").arg(a));
            return args[++i];
        };
        if (a == QLatin1String("--photos"))
            photos = value();
        else if (a == QLatin1String("--frames"))
            frames = value().toInt();
        else if (a == QLatin1String("--crf"))
            crf = value().toInt();
        else if (a == QLatin1String("--label"))
            label = value();
        else if (a == QLatin1String("--set"))
            settings << value();
        else if (a == QLatin1String("--clips")) {
            const QStringList kinds = value().split(QLatin1Char(','));
            clips.clear();
            if (kinds.contains(QLatin1String("static")))
                clips.push_back(false);
            if (kinds.contains(QLatin1String("pan")))
                clips.push_back(true);
        }
        else if (a == QLatin1String("--looks")) {
            looks.clear();
            for (const QString &n : value().split(QLatin1Char(','))) {
                if (const effects::Look *look = effects::lookNamed(n))
                    looks.push_back(look->type);
                else if (n == QLatin1String("grainfree"))
                    looks.push_back(kGrainFree);
                else if (n == QLatin1String("grainfree+colour"))
                    looks.push_back(kGrainFreeColour);
                else
                    fail(QStringLiteral("unknown look \"%1\": use cartoon, toon, sketch, grainfree or grainfree+colour").arg(n));
            }
        } else
            fail(QStringLiteral("unknown argument \"%1\" (see the comment at the top of bench/bench_look.cpp)").arg(a));
    }
    if (photos.isEmpty() || frames < 2)
        fail(QStringLiteral("give --photos DIR (scripts/fetch-photos.sh prints one) and at least 2 --frames"));
    const QStringList names = QDir(photos).entryList({"*.png", "*.jpg"}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        fail(QStringLiteral("no photographs in %1: run scripts/fetch-photos.sh").arg(photos));
    QTemporaryDir work;

    std::printf("# %s: %d frames a clip, crf %d\n", qPrintable(label), frames, crf);
    std::printf("%-22s %-6s %7s %-16s %8s %8s %8s %8s %8s %8s\n", "photo", "clip", "change", "look", "flicker",
                "mc", "white%", "hue%", "hue0%", "bitrate");
    std::map<std::uint64_t, std::vector<Figures>> all;
    for (const QString &name : names) {
        for (bool pan : clips) {
            const std::vector<QByteArray> source = sourceFrames(QDir(photos).filePath(name), pan, frames);
            const std::vector<QByteArray> clean = sourceFrames(QDir(photos).filePath(name), pan, frames, false);
            Encoder bare(work.filePath(QStringLiteral("bare.mp4")), crf);
            double sourceChange = 0.0, sourceResidue = 0.0;
            const int shift = pan ? kPanStep : 0;
            for (int i = 0; i < frames; ++i) {
                bare.write(source[std::size_t(i)]);
                if (i > 0) {
                    sourceChange += meanAbsoluteChange(source[std::size_t(i)], source[std::size_t(i) - 1]);
                    sourceResidue += compensatedChange(source[std::size_t(i)], source[std::size_t(i) - 1], shift);
                }
            }
            const double bareSize = double(bare.finish());
            for (std::uint64_t type : looks) {
                NodeImageInformation record;
                if (type < kGrainFree)
                    record.setU_Type(type);
                for (const QString &setting : settings) {
                    const QString error = setRecordField(record, setting.section(QLatin1Char('='), 0, 0),
                                                         setting.section(QLatin1Char('='), 1));
                    if (!error.isEmpty())
                        fail(error);
                }
                Encoder encoded(work.filePath(QStringLiteral("look.mp4")), crf);
                HueCount count, cleanCount;
                QByteArray previous;
                double change = 0.0, residue = 0.0;
                for (int i = 0; i < frames; ++i) {
                    const std::size_t k = std::size_t(i);
                    const QByteArray result = type == kGrainFree         ? clean[k]
                                              : type == kGrainFreeColour ? toRgb(imageVintage(toImage(clean[k]), record))
                                                                         : toRgb(videoFrameLook(source, k, record));
                    encoded.write(result);
                    count.add(source[std::size_t(i)], result);
                    cleanCount.add(clean[std::size_t(i)], result);
                    if (i > 0) {
                        change += meanAbsoluteChange(result, previous);
                        residue += compensatedChange(result, previous, shift);
                    }
                    previous = result;
                }
                Figures f;
                f.flicker = change / sourceChange;
                f.steady = residue / sourceResidue;
                f.white = 100.0 * double(count.white) / double(count.pixels);
                f.hue = count.saturated ? 100.0 * double(count.moved) / double(count.saturated) : 0.0;
                f.clean = cleanCount.saturated ? 100.0 * double(cleanCount.moved) / double(cleanCount.saturated) : 0.0;
                f.bitrate = double(encoded.finish()) / bareSize;
                all[type].push_back(f);
                std::printf("%-22s %-6s %7.2f %-16s %8.3f %8.3f %8.2f %8.2f %8.2f %8.2f\n", qPrintable(name),
                            pan ? "pan" : "static", sourceChange / (frames - 1), lookName(type), f.flicker, f.steady,
                            f.white, f.hue, f.clean, f.bitrate);
                std::fflush(stdout);
            }
        }
    }
    std::printf("# %s: worst clip (mean of clips) per look\n", qPrintable(label));
    for (const auto &[type, figures] : all) {
        Figures worst, mean;
        for (const Figures &f : figures) {
            worst.flicker = std::max(worst.flicker, f.flicker);
            worst.steady = std::max(worst.steady, f.steady);
            worst.white = std::max(worst.white, f.white);
            worst.hue = std::max(worst.hue, f.hue);
            worst.clean = std::max(worst.clean, f.clean);
            worst.bitrate = std::max(worst.bitrate, f.bitrate);
            mean.flicker += f.flicker / double(figures.size());
            mean.steady += f.steady / double(figures.size());
            mean.white += f.white / double(figures.size());
            mean.hue += f.hue / double(figures.size());
            mean.clean += f.clean / double(figures.size());
            mean.bitrate += f.bitrate / double(figures.size());
        }
        std::printf("%-16s flicker %.3f (%.3f)  mc %.3f (%.3f)  white %.2f%% (%.2f%%)  hue %.2f%% (%.2f%%)  "
                    "hue0 %.2f%% (%.2f%%)  bitrate %.2f (%.2f)\n",
                    lookName(type), worst.flicker, mean.flicker, worst.steady, mean.steady, worst.white, mean.white, worst.hue, mean.hue,
                    worst.clean, mean.clean, worst.bitrate, mean.bitrate);
    }
    return 0;
}
