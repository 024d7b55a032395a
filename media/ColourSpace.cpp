/*
 * Works out how a video's colours are read into RGB and written back to 8-bit YUV, as filter
 * strings and tags for ffmpeg. colourPlan makes every decision from the source's tags alone and
 * runs nothing; the other functions turn the finished plan into encoder options, a filter for the
 * way back, or a refusal. The plan fixes the matrix first, because the default primaries and
 * transfer follow from it, and picks the decoding last. Only ffmpegHasFilter starts a tool, and
 * its cached filter lists are the one state shared between calls, guarded by a mutex.
 */
#include "media/ColourSpace.h"

#include "media/ToolRun.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

namespace {

// Players take an untagged picture of 720 lines or more for BT.709.
constexpr int kHdLines = 720;

bool isBt601Space(const QString &space)
{
    // The 525-line and 625-line tags name the same matrix coefficients, so both count as BT.601.
    return space == QLatin1String("smpte170m") || space == QLatin1String("bt470bg");
}

// A scale filter's in_color_matrix for a matrix tag ffmpeg's scaler knows,
// empty for others.
QString scaleMatrix(const QString &space)
{
    if (space == QLatin1String("bt709"))
        return QStringLiteral("bt709");
    if (isBt601Space(space))
        return QStringLiteral("bt601");
    if (space == QLatin1String("fcc") || space == QLatin1String("smpte240m"))
        return space;
    return {};
}

// colourPlan asks this only when the range tag is empty: yuvj420p tagged "tv" is still read as
// limited.
bool isFullRangeFormat(const QString &pixelFormat) { return pixelFormat.startsWith(QLatin1String("yuvj")); }
bool isRgbFormat(const QString &pixelFormat)
{
    // Palette and grey formats are matched along with the RGB orders, since they have no chroma
    // planes for a YUV matrix to act on. The match is on the start of the name, so "ya" takes ya8
    // but not yuva420p.
    static const QRegularExpression rgb(QStringLiteral("^(rgb|bgr|gbr|argb|abgr|rgba|bgra|0rgb|rgb0|0bgr|bgr0|pal8|gray|ya)"));
    return rgb.match(pixelFormat).hasMatch();
}

bool isSdrTransfer(const QString &transfer)
{
    // A transfer outside this list, an empty one included, is not passed on; colourPlan then
    // writes the default that goes with the matrix.
    static const QStringList known = {QStringLiteral("bt709"), QStringLiteral("smpte170m"), QStringLiteral("bt470bg"),
                                      QStringLiteral("bt470m"), QStringLiteral("iec61966-2-1"), QStringLiteral("gamma22"),
                                      QStringLiteral("gamma28")};
    return known.contains(transfer);
}

} // namespace

QString accurateScaleFlags() { return QStringLiteral("accurate_rnd+full_chroma_int"); }

QStringList ColourPlan::neededFilters() const
{
    if (!wideGamut)
        return {};
    // Has to stay in step with the decodeFilter colourPlan builds: zscale for every wide-gamut
    // source, tonemap only for HDR.
    return hdr ? QStringList{QStringLiteral("zscale"), QStringLiteral("tonemap")} : QStringList{QStringLiteral("zscale")};
}

ColourPlan colourPlan(const ColourTags &tags)
{
    ColourPlan plan;
    const bool hd = tags.height >= kHdLines;
    plan.hdr = tags.transfer == QLatin1String("smpte2084") || tags.transfer == QLatin1String("arib-std-b67");
    // One sign is enough, so a PQ source without a primaries tag still takes the BT.2020 path. The
    // prefix covers both bt2020nc and bt2020c.
    plan.wideGamut = plan.hdr || tags.primaries == QLatin1String("bt2020") || tags.space.startsWith(QLatin1String("bt2020"));

    // The matrix, primaries and transfer written.
    if (!plan.wideGamut && (tags.space == QLatin1String("bt709") || isBt601Space(tags.space))) {
        // The tag keeps the source's own name: bt470bg is written as bt470bg, though the matrix is
        // the shared Bt601.
        plan.matrix = tags.space == QLatin1String("bt709") ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
        plan.space = tags.space;
    } else {
        // Untagged sources and those with other matrices end here. An untagged 1080-line video
        // gets bt709, a 480-line one smpte170m; a 480-line fcc source is read with fcc below but
        // written as smpte170m. Wide-gamut sources get BT.709 at any height.
        plan.matrix = plan.wideGamut || hd ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
        plan.space = plan.matrix == YuvMatrix::Bt709 ? QStringLiteral("bt709") : QStringLiteral("smpte170m");
    }
    // Follows the matrix chosen, not the height: a 480-line source tagged bt709 gets BT.709
    // defaults for its missing tags.
    const bool sd = plan.matrix == YuvMatrix::Bt601;
    static const QStringList sdrPrimaries = {QStringLiteral("bt709"), QStringLiteral("smpte170m"),
                                             QStringLiteral("bt470bg"), QStringLiteral("bt470m")};
    // Primaries and transfer are each judged on their own, so a smpte170m matrix with bt709
    // primaries keeps both tags.
    if (!plan.wideGamut && sdrPrimaries.contains(tags.primaries))
        plan.primaries = tags.primaries;
    else if (sd)
        // 625-line video (576 lines) has the EBU primaries, 525-line the SMPTE ones.
        plan.primaries = tags.height == 576 || tags.height == 288 ? QStringLiteral("bt470bg") : QStringLiteral("smpte170m");
    else
        plan.primaries = QStringLiteral("bt709");
    plan.transfer = !plan.wideGamut && isSdrTransfer(tags.transfer) ? tags.transfer
                    : sd                                            ? QStringLiteral("smpte170m")
                                                                    : QStringLiteral("bt709");

    // The decoding.
    if (plan.wideGamut) {
        // To linear light, then to BT.709 primaries, tone mapped when HDR
        // (standard white at 100 cd/m2), then BT.709's transfer, as RGB.
        plan.decodeFilter = QStringLiteral("zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,");
        // Tone mapping has to sit here, while the values are linear floats that can exceed
        // standard white. BT.2020 with an ordinary transfer skips it.
        if (plan.hdr)
            plan.decodeFilter += QStringLiteral("tonemap=tonemap=mobius:desat=0,");
        plan.decodeFilter += QStringLiteral("zscale=t=bt709:m=bt709:r=pc,format=gbrp");
    } else if (isRgbFormat(tags.pixelFormat)) {
        // A filter that changes nothing, rather than an empty string: colourArguments in
        // FrameExtract.cpp takes empty as colours not known and would then leave out its format
        // step.
        plan.decodeFilter = QStringLiteral("null");
    } else {
        QString matrix = scaleMatrix(tags.space);
        if (matrix.isEmpty())
            matrix = hd ? QStringLiteral("bt709") : QStringLiteral("bt601");
        // An explicit tag wins over the pixel format. Without one, yuvj420p is read as full range
        // and yuv420p as limited.
        const QString range = tags.range == QLatin1String("pc") || (tags.range.isEmpty() && isFullRangeFormat(tags.pixelFormat))
                                  ? QStringLiteral("pc")
                                  : QStringLiteral("tv");
        plan.scaleInput = QStringLiteral("in_color_matrix=%1:in_range=%2").arg(matrix, range);
        // Needs an entry for each name scaleMatrix can return; a missing one would leave "min="
        // without a value.
        static const QHash<QString, QString> zimgNames = {{QStringLiteral("bt709"), QStringLiteral("709")},
                                                          {QStringLiteral("bt601"), QStringLiteral("470bg")},
                                                          {QStringLiteral("fcc"), QStringLiteral("fcc")},
                                                          {QStringLiteral("smpte240m"), QStringLiteral("240m")}};
        plan.zscaleInput = QStringLiteral("min=%1:rin=%2")
                               .arg(zimgNames.value(matrix), range == QLatin1String("pc") ? QStringLiteral("full")
                                                                                          : QStringLiteral("limited"));
        plan.decodeFilter = QStringLiteral("scale=%1:flags=%2").arg(plan.scaleInput, accurateScaleFlags());
        std::optional<YuvFormat> own = planarYuvFormat(tags.pixelFormat);
        if (own && tags.bitsPerSample <= 8 && (matrix == QLatin1String("bt709") || matrix == QLatin1String("bt601"))) {
            // planarYuvFormat saw only the pixel format, so the matrix and range worked out above
            // are put in, to match what decodeFilter does.
            own->matrix = matrix == QLatin1String("bt709") ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
            own->range = range == QLatin1String("pc") ? YuvRange::Full : YuvRange::Limited;
            plan.sourceYuv = own;
            plan.sourcePixelFormat = tags.pixelFormat;
        }
    }
    return plan;
}

QStringList colourTagArguments(const ColourPlan &plan)
{
    // The range is "tv" even for a full-range source, because rgbToYuvFilter writes limited range
    // and the tag must describe the pictures written.
    return {QStringLiteral("-colorspace"),      plan.space,     QStringLiteral("-color_primaries"), plan.primaries,
            QStringLiteral("-color_trc"),       plan.transfer,  QStringLiteral("-color_range"),     QStringLiteral("tv")};
}

QString rgbToYuvFilter(const ColourPlan &plan)
{
    return QStringLiteral("scale=out_color_matrix=%1:out_range=tv:flags=%2,format=yuv420p")
        .arg(plan.matrix == YuvMatrix::Bt709 ? QStringLiteral("bt709") : QStringLiteral("bt601"), accurateScaleFlags());
}

bool ffmpegHasFilter(const QString &ffmpegPath, const QString &name)
{
    // What each ffmpeg offers is asked once per process.
    static QMutex mutex;
    static QHash<QString, QString> filterLists;
    QString filters;
    {
        QMutexLocker lock(&mutex);
        // The lock is held while the tool runs, so a second thread asking about the same ffmpeg
        // waits for the list instead of starting another run.
        if (!filterLists.contains(ffmpegPath))
            filterLists.insert(ffmpegPath, runToolAndReadOutput(ffmpegPath, {QStringLiteral("-hide_banner"),
                                                                              QStringLiteral("-filters")})
                                               .output);
        filters = filterLists.value(ffmpegPath);
    }
    // The name must be the whole second word of a line, after the flags column, so asking for
    // "scale" is not answered by "zscale". The multiline option lets ^ match at each line.
    return QRegularExpression(QStringLiteral("^\\s*\\S+\\s+%1\\s").arg(QRegularExpression::escape(name)),
                              QRegularExpression::MultilineOption)
        .match(filters)
        .hasMatch();
}

QString zscaleMatrix(YuvMatrix matrix) { return matrix == YuvMatrix::Bt709 ? QStringLiteral("709") : QStringLiteral("470bg"); }

QString colourRefusal(const ColourPlan &plan, const QString &ffmpegPath)
{
    // A plan without wide gamut returns before any ffmpeg is started.
    const QStringList needed = plan.neededFilters();
    if (needed.isEmpty())
        return {};
    QStringList missing;
    for (const QString &name : needed)
        if (!ffmpegHasFilter(ffmpegPath, name))
            missing << name;
    if (missing.isEmpty())
        return {};
    return QStringLiteral("the video is %1 (BT.2020 colours), and this ffmpeg lacks the %2 filter%3 that convert it to "
                          "standard BT.709 colours; install an ffmpeg built with libzimg")
        .arg(plan.hdr ? QStringLiteral("HDR") : QStringLiteral("wide-gamut"), missing.join(QStringLiteral(" and ")),
             missing.size() > 1 ? QStringLiteral("s") : QString());
}
