/*
 * Turns a job's settings into the file names, tool arguments, size estimates and user messages
 * that a conversion works with; no tool is started here and nothing is written. The argument
 * builders form a chain: sound and numbered JPEGs are extracted, the filtered JPEGs become a
 * silent AVI (whole, or in parts that are joined), the sound is added, and the MP4 is encoded and,
 * for a trimmed job, cut. One run's output is the next run's input, so both take its name from the
 * same small function. checkToolRun judges a finished run, and its empty answer means the chain
 * may go on.
 */
#include "job/ConversionJob.h"

#include "base/PrivateFolder.h"
#include "job/OutputFiles.h"
#include "media/MediaInfo.h"
#include "media/SourceFile.h"
#include "media/TimeText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace conversion {

namespace {

QString inFolder(const QString &folder, const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); }

QString path(const QString &p) { return toolPathArgument(p); }

// What every MP4 the job writes shares with the stream: even dimensions
// (padding by at most one pixel), the encoder, the sound; with the extras,
// the colour (the frames' BT.601, in the range their video has, turned into
// the result's matrix through RGB, and tagged) and the source's other
// streams.
QStringList mp4Options(bool withSound, const encoding::EncoderSettings &encoder, const ResultExtras &extras,
                       bool fromJpeg)
{
    QString filter = encoding::evenPaddingFilter();
    // The frames' BT.601 (in their video's range) into the result's matrix;
    // a BT.601 result needs no conversion.
    if (extras.colour && fromJpeg && extras.colour->matrix != YuvMatrix::Bt601) {
        // zscale goes from YUV to YUV in one filter and is told the input matrix (470bg is the
        // BT.601 one). Without it, scale first decodes to planar RGB as BT.601, and rgbToYuvFilter
        // makes the result's matrix from that.
        if (extras.zscale)
            filter += QStringLiteral(",zscale=min=470bg:m=%1:r=limited:dither=none,format=yuv420p")
                          .arg(zscaleMatrix(extras.colour->matrix));
        else
            filter += QStringLiteral(",scale=in_color_matrix=bt601:flags=%1,format=gbrp,").arg(accurateScaleFlags())
                      + rgbToYuvFilter(*extras.colour);
    }
    // One "-vf" holds the whole chain, in order: the padding stands first, so the conversion to
    // 4:2:0, which halves both dimensions for the colour planes, meets even sizes.
    QStringList args = {QStringLiteral("-vf"), filter};
    args << encoding::videoEncoderArguments(encoder);
    if (extras.colour)
        args << colourTagArguments(*extras.colour);
    // A "-map" switches off the tool's own choice of streams, so the picture has to be named too:
    // 0:v:0 is the encoded video, while extraInput has made the source input 1. Without sound an
    // empty name is passed for the sound stream.
    if (!extras.source.isEmpty()) {
        args << QStringLiteral("-map") << QStringLiteral("0:v:0")
             << encoding::keptStreamArguments(extras.streams, 1, encoding::OutputFormat{},
                                              withSound ? QStringLiteral("0:a:0") : QString())
                    .arguments;
    } else {
        args << encoding::soundEncoderArguments(withSound);
    }
    return args;
}

// The source as a second input, for what the extras keep of it.
QStringList extraInput(const ResultExtras &extras)
{
    // mp4Options tests this same field. The two must agree, or its arguments would refer to an
    // input 1 that was not given.
    if (extras.source.isEmpty())
        return {};
    return {QStringLiteral("-i"), path(extras.source)};
}

// The tool's text without its version banner, which says nothing about
// what went wrong.
QString withoutBanner(const QString &text)
{
    // Drops lines such as "libavutil 58. 29.100" but keeps a message that merely starts with a
    // library's name, because a number and a dot must follow. Static, so the pattern is compiled
    // once.
    static const QRegularExpression banner(
        QStringLiteral("^\\s*(lib(av|sw|post)\\w*\\s+\\d+\\.|ffmpeg version |built with |configuration: )"));
    QStringList kept;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!banner.match(line).hasMatch())
            kept << line;
    return kept.join(QLatin1Char('\n')).trimmed();
}

QString megabytes(std::int64_t bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 0); }

} // namespace

QString soundFile(const QString &workFolder) { return inFolder(workFolder, "audio.wav"); }
// In a numbered pattern the tool reads every "%" as a placeholder: one in
// the folder's own name is doubled so it stays a plain character.
QString framePattern(const QString &workFolder)
{
    return inFolder(QString(workFolder).replace(QLatin1Char('%'), QStringLiteral("%%")), "output_%08d.jpg");
}
// Has to match what filteredFrameName makes one at a time: output_00000012.jpg becomes
// w_output_00000012.jpg. If the two differ, the encode of the filtered frames finds no input.
QString filteredPattern(const QString &workFolder)
{
    return inFolder(QString(workFolder).replace(QLatin1Char('%'), QStringLiteral("%%")), "w_output_%08d.jpg");
}
QString silentVideoFile(const QString &workFolder) { return inFolder(workFolder, "outputnoaudio.avi"); }
QString soundVideoFile(const QString &workFolder) { return inFolder(workFolder, "output.avi"); }
QString beforeCutFile(const QString &workFolder) { return inFolder(workFolder, "output.mp4"); }
// Names one file that sizeProbePattern lets the tool write: run 2, index 1 is
// sample_frame_2_1.jpeg, and the tool counts from 1. The ending .jpeg keeps samples out of
// frameNames, which takes .jpg.
QString sizeProbeFrame(const QString &workFolder, int run, int index)
{
    return workFolder + QStringLiteral("/sample_frame_%1_%2.jpeg").arg(run).arg(index);
}
QString sizeProbePattern(const QString &workFolder, int run)
{
    // arg() fills in the run number and leaves "%d" for the tool. It is applied to the literal
    // before the folder is joined on, so a "%1" in the folder's name is not replaced.
    return QString(workFolder).replace(QLatin1Char('%'), QStringLiteral("%%"))
           + QStringLiteral("/sample_frame_%1_%d.jpeg").arg(run);
}

// Extraction, encoding and adding the sound share this one spelling of the rate; a differently
// rounded rate in one of them would make picture and sound drift apart.
QString fpsText(float fps) { return encoding::frameRateText(fps, encoding::RateForm::Printf); }

// Two channels of 16-bit samples: workingRoomNeeded counts with the same numbers, so a change of
// format here needs a change there. The sample rate is not set and follows the source.
QStringList extractSoundArguments(const QString &source, const QString &workFolder)
{
    return {QStringLiteral("-i"), path(source), QStringLiteral("-acodec"), QStringLiteral("pcm_s16le"), QStringLiteral("-ac"),
            QStringLiteral("2"), path(soundFile(workFolder))};
}

QStringList extractFramesArguments(const QString &source, const QString &workFolder, float fps, int videoStream,
                                   const QString &colourFilter)
{
    QStringList args = {QStringLiteral("-i"), path(source)};
    args << videoStreamMap(videoStream);
    // After the input, "-r" sets the output's rate: the tool repeats or drops frames until they
    // are evenly spaced. The frame files can then be numbered without keeping their times.
    args << QStringLiteral("-an") << QStringLiteral("-f") << QStringLiteral("image2") << QStringLiteral("-qscale:v")
         << QStringLiteral("2") << QStringLiteral("-r") << fpsText(fps);
    if (!colourFilter.isEmpty())
        args << QStringLiteral("-vf") << colourFilter;
    args << framePattern(path(workFolder));
    return args;
}

// The three branches differ in how they read the source, but each ends in BT.601, full range,
// yuvj420p. mp4Options relies on that matrix when it converts frames that came from JPEGs, so a
// new branch has to end the same way.
QString jpegFramesFilter(const ColourPlan &colour, bool zscale)
{
    // With its input described for zscale, the source needs no separate decode filter. The next
    // branch runs decodeFilter first and leaves zscale the last step; the fallback goes through
    // planar RGB with scale.
    if (zscale && !colour.zscaleInput.isEmpty())
        return QStringLiteral("zscale=%1:m=470bg:r=full:dither=none,format=yuvj420p").arg(colour.zscaleInput);
    if (zscale && colour.wideGamut)
        return colour.decodeFilter + QStringLiteral(",zscale=m=470bg:r=full:dither=none,format=yuvj420p");
    return colour.decodeFilter + QStringLiteral(",format=gbrp,scale=out_color_matrix=bt601:out_range=pc:flags=%1,format=yuvj420p")
                                     .arg(accurateScaleFlags());
}

namespace {

// Step 5's run over the frames from number `first` (the whole sequence, or
// `count` of them when count > 0) into `output`.
QStringList encodeFramesRun(const QString &workFolder, float fps, int threads, std::int64_t first, std::int64_t count,
                            const QString &output)
{
    QStringList args;
    if (threads > 0)
        args << QStringLiteral("-filter_threads") << QString::number(threads);
    // Placed before "-i", this sets the rate at which the numbered images are read. Left out, the
    // tool would assume 25 frames a second and the video would have the wrong length.
    args << QStringLiteral("-framerate") << fpsText(fps);
    // `first` counts only together with `count`. A whole run leaves both options out, and the tool
    // finds the start of the sequence and reads to its end.
    if (count > 0)
        args << QStringLiteral("-start_number") << QString::number(first);
    args << QStringLiteral("-i") << filteredPattern(path(workFolder));
    if (count > 0)
        args << QStringLiteral("-frames:v") << QString::number(count);
    args << QStringLiteral("-qscale:v") << QStringLiteral("2")
         // The JPEGs' full range made limited with exact rounding.
         << QStringLiteral("-sws_flags") << accurateScaleFlags() << path(output);
    return args;
}

} // namespace

QStringList encodeFramesArguments(const QString &workFolder, float fps, int threads)
{
    return encodeFramesRun(workFolder, fps, threads, 1, 0, silentVideoFile(workFolder));
}

// Splits frames 1 to `frames` into consecutive chunks without gap or overlap. With 8 CPUs up to (8
// + 1) / 2 = 4 parts are made; 1003 frames in 4 parts give 251, 251, 251 and 250, starting at 1,
// 252, 503 and 754.
QList<FrameChunk> frameChunks(std::int64_t frames, int cpus)
{
    // Decoding the JPEGs takes one core per tool, the encoder and the
    // colour conversion another: one part per pair of CPUs fills them.
    const std::int64_t byCpus = cpus <= 2 ? std::max(1, cpus) : (cpus + 1) / 2;
    // The division keeps a short video from being cut into tiny parts. The outer max leaves one
    // part even for zero frames or fewer than kMinChunkFrames, so the loop below never divides by
    // zero.
    const std::int64_t parts = std::max<std::int64_t>(1, std::min(byCpus, frames / kMinChunkFrames));
    QList<FrameChunk> chunks;
    std::int64_t first = 1;
    for (std::int64_t i = 0; i < parts; ++i) {
        // The remainder is spread one frame each over the first parts, so the sizes differ by at
        // most one and the parts finish at about the same time.
        const std::int64_t count = frames / parts + (i < frames % parts ? 1 : 0);
        chunks.append({first, count});
        first += count;
    }
    return chunks;
}

QString silentVideoPart(const QString &workFolder, int index)
{
    // `index` counts from 0, the file names from 1. partListText writes the same names by itself,
    // so the two must be changed together.
    return workFolder + QStringLiteral("/outputnoaudio_part%1.avi").arg(index + 1);
}

QString silentVideoPartList(const QString &workFolder) { return inFolder(workFolder, "outputnoaudio_parts.txt"); }

// The names are relative, and the concat reader looks for them beside the list file. The folder's
// own name, with whatever quotes or spaces it has, therefore needs no escaping. The order of the
// lines is the order of the picture.
QByteArray partListText(int parts)
{
    QByteArray text;
    for (int i = 0; i < parts; ++i)
        text += "file 'outputnoaudio_part" + QByteArray::number(i + 1) + ".avi'\n";
    return text;
}

QStringList encodeFramesChunkArguments(const QString &workFolder, float fps, const FrameChunk &chunk, int threads,
                                       const QString &output)
{
    // A count of 0 means the whole sequence to encodeFramesRun, so an empty chunk is raised to one
    // frame instead of encoding everything.
    return encodeFramesRun(workFolder, fps, threads, chunk.first, std::max<std::int64_t>(1, chunk.count), output);
}

// The parts are copied, not encoded again. That works because encodeFramesRun gave each of them
// the same codec, rate and quality options.
QStringList joinFramePartsArguments(const QString &workFolder)
{
    return {QStringLiteral("-f"),    QStringLiteral("concat"), QStringLiteral("-i"), path(silentVideoPartList(workFolder)),
            QStringLiteral("-c"),    QStringLiteral("copy"),   path(silentVideoFile(workFolder))};
}

// Both streams are copied, so no quality is lost here. No "-map" is needed: the first input holds
// just a picture and the second just sound, and the tool takes one of each.
QStringList addSoundArguments(const QString &workFolder, float fps)
{
    return {QStringLiteral("-i"),        path(silentVideoFile(workFolder)), QStringLiteral("-i"),
            path(soundFile(workFolder)), QStringLiteral("-r"),              fpsText(fps),
            QStringLiteral("-qscale:v"), QStringLiteral("2"),               QStringLiteral("-vcodec"),
            QStringLiteral("copy"),      QStringLiteral("-acodec"),         QStringLiteral("copy"),
            path(soundVideoFile(workFolder))};
}

// `withSound` must have the same value here and in encodeMp4Arguments, which may ask for the sound
// stream 0:a:0 of this very file.
QString finalEncodeInput(const QString &workFolder, bool withSound)
{
    return withSound ? soundVideoFile(workFolder) : silentVideoFile(workFolder);
}

QStringList encodeMp4Arguments(const QString &input, const QString &output, bool withSound,
                               const encoding::EncoderSettings &encoder, const ResultExtras &extras)
{
    // "-qscale 0" has always stood here; x264 ignores it (its quality is the
    // crf of the shared encoder settings), so it changes nothing.
    QStringList args = {QStringLiteral("-i"), path(input)};
    // The second input has to come before the options: the tool applies options to the next file
    // named, so "-qscale" ahead of that "-i" would be taken for the source.
    args << extraInput(extras) << QStringLiteral("-qscale") << QStringLiteral("0");
    args << mp4Options(withSound, encoder, extras, true) << path(output);
    return args;
}

QStringList cutArguments(const QString &input, const QString &startText, const QString &lengthText,
                         const QString &output, bool withSound, const encoding::EncoderSettings &encoder,
                         const ResultExtras &extras)
{
    QStringList args = {QStringLiteral("-i"), path(input)};
    // "-ss" and "-t" stand after both inputs, so they cut the output: the tool decodes and
    // discards up to the start, which is exact to the frame and trims the source's kept tracks as
    // well. Before an "-i" they would act on that input alone.
    args << extraInput(extras) << QStringLiteral("-ss") << startText << QStringLiteral("-t") << lengthText;
    // The false tells mp4Options that this input does not come from the JPEGs. An MP4 made by
    // encodeMp4Arguments already has the result's matrix, and converting it a second time would
    // shift its colours.
    args << mp4Options(withSound, encoder, extras, false) << path(output);
    return args;
}

// Names the result after the source in the chosen folder: clip.mov becomes clip.mp4 with the
// extension mp4. If that would be the source itself, the look is added, as in clip-warm.mp4. With
// an empty look the source's own path can come back, so the caller has to compare the two.
QString outputPath(const OutputNaming &naming)
{
    const QString &folder = naming.folder;
    // The source's own bytes, also where they are not UTF-8.
    QString base = sourceFileName(naming.source);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden file's name rather than an extension, so ".clip" stays
    // whole; "a.b.mov" loses just ".mov".
    if (dot > 0)
        base.truncate(dot);
    QString dir = folder;
    // "/out//" becomes "/out", while a lone "/" stays and is turned into an empty string below, so
    // the joined path never starts with two slashes because of it.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    const QString prefix = (dir == QLatin1String("/") ? QString() : dir) + QLatin1Char('/');
    const QString extension = QLatin1Char('.') + naming.extension;
    const QString plain = prefix + fittedFileName(base, extension);
    if (naming.look.isEmpty() || !isSameFile(plain, naming.source))
        return plain;
    return prefix + fittedFileName(base + QLatin1Char('-') + naming.look, extension);
}

bool isInsideFolder(const QString &path, const QString &folder)
{
    // Empty when the folder does not exist, and then nothing counts as inside it. Links are
    // resolved on both sides, so a linked path to the folder is recognised too.
    const QString f = QFileInfo(folder).canonicalFilePath();
    if (f.isEmpty())
        return false;
    // Resolve the nearest existing ancestor, so a file not written yet is
    // placed correctly too.
    QFileInfo info(path);
    QString tail;
    // Climbs until something exists and collects the rest: for /work/new/a.mp4 with just /work
    // present, the tail is "/new/a.mp4". A path that is its own parent ends the search, which
    // would otherwise not stop.
    while (!info.exists()) {
        const QString parent = info.path();
        if (parent == info.filePath())
            return false;
        tail = QLatin1Char('/') + info.fileName() + tail;
        info = QFileInfo(parent);
    }
    const QString p = info.canonicalFilePath() + tail;
    // The slash is part of the comparison, so /work2/a.mp4 is not taken to be inside /work. The
    // folder itself counts as inside.
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

// The exact comparison is meant literally: 0 and 100 are exact as floats, and the slightest move
// of either end makes the job a trimmed one.
bool isUntrimmed(float startPercent, float endPercent) { return startPercent == 0.0f && endPercent == 100.0f; }

// The length is taken from the difference of the percentages, not from two rounded times: 25 to 75
// percent asks for the time at 50 percent.
KeptRange keptRange(std::int64_t durationSeconds, float startPercent, float endPercent)
{
    KeptRange r;
    r.start = timeAtPercent(durationSeconds, startPercent);
    r.length = timeAtPercent(durationSeconds, endPercent - startPercent);
    r.startText = timecodeFromSeconds(r.start).text();
    r.lengthText = timecodeFromSeconds(r.length).text();
    // Read back from the text that the tool is given, so the progress of the cut counts to the
    // same length. A negative value is raised to 0 first, since as an unsigned number it would be
    // huge.
    r.segmentSeconds = std::uint64_t(std::max<std::int64_t>(0, Return_Seconds_From_VOB_Duration_Str(r.lengthText)));
    return r;
}

bool canTrim(std::int64_t durationSeconds) { return durationSeconds >= 1; }

bool holdsAFrame(const KeptRange &range, float fps)
{
    // At 0.5 frames a second, one second gives 0.5 and is refused, while two seconds give 1.0 and
    // pass. A rate that is zero, negative, infinite or not a number is refused before it is used.
    return std::isfinite(fps) && fps > 0.0f && double(range.length) * double(fps) >= 1.0 - 1e-4; // single-precision slack
}

QStringList frameNames(const QStringList &entries)
{
    // The filtered frames end in .jpg as well and would be picked up, so the listing has to be
    // taken before any of them are written to the same folder.
    QStringList names;
    for (const QString &e : entries)
        if (e.endsWith(QLatin1String(".jpg"), Qt::CaseSensitive))
            names << e;
    // The tool numbers with a fixed width, so the text order is the frame order.
    std::sort(names.begin(), names.end());
    return names;
}

QString filteredFrameName(const QString &frameName)
{
    const qsizetype dot = frameName.lastIndexOf(QLatin1Char('.'));
    return QStringLiteral("w_") + (dot > 0 ? frameName.left(dot) : frameName) + QStringLiteral(".jpg");
}

std::int64_t estimatedFrameCount(double exactSeconds, float fps)
{
    // Written as negated comparisons so that a value that is not a number also ends here. The 0
    // means unknown, and framesFallShort then reports no shortfall.
    if (!(exactSeconds > 0.0) || !(fps > 0.0f) || !std::isfinite(exactSeconds * fps))
        return 0;
    // A started frame counts as a whole one: 10.01 seconds at 25 frames a second are 250.25, so
    // 251.
    return std::int64_t(std::ceil(exactSeconds * double(fps)));
}

std::int64_t roomNeeded(std::int64_t firstFrameBytes, std::int64_t frameCount)
{
    // The factor 2 stands for each frame being on disk twice, extracted and filtered: 100 frames
    // of 200000 bytes need 40000000.
    return std::max<std::int64_t>(0, firstFrameBytes) * std::max<std::int64_t>(0, frameCount) * 2;
}

// Adds up the working files as if all lay on disk together. For 100 frames of 200000 bytes, 300000
// filtered, and 4 seconds of sound: 20 + 30 MB of frames, 30 MB of silent video, 31.536 MB with
// sound and a 1.536 MB WAV make 113.072 MB. A quarter on top gives 141.34 MB, plus the fixed
// slack. The sums are doubles, so large counts do not overflow on the way.
std::int64_t workingRoomNeeded(const WorkingRoom &room)
{
    const double frames = double(std::max<std::int64_t>(0, room.frameCount));
    const double extracted = frames * double(std::max<std::int64_t>(0, room.largestFrameBytes));
    const double filtered = frames * double(std::max<std::int64_t>(0, room.largestFilteredBytes));
    // The AVI is put at the size of the larger set of frame files, not measured.
    const double video = std::max(extracted, filtered);
    // 96000 samples a second, two channels, two bytes each: 384000 bytes a second, a high rate
    // that leaves room for sources with a lower one.
    const double sound = room.withSound ? std::max(0.0, room.seconds) * 96000.0 * 2 * 2 : 0.0;
    double bytes = extracted + filtered + video + (video + sound) + sound;
    // A trimmed job also holds the full-length MP4 while the cut is made from it.
    if (room.trimmed)
        bytes += video + sound;
    return std::int64_t(bytes * 1.25) + kWorkingRoomSlackBytes;
}

WorkingRoom mostWorkingRoom(WorkingRoom room, int width, int height)
{
    // The first factor is widened to 64 bits before multiplying, because width times height times
    // the bytes per pixel can exceed an int. The frame count, length and flags of `room` stay as
    // given.
    room.largestFrameBytes = room.largestFilteredBytes =
        std::int64_t(std::max(0, width)) * std::max(0, height) * kMostFrameBytesPerPixel + kMostFrameHeaderBytes;
    return room;
}

// Takes the middle of `count` equal parts: 60 seconds and 3 samples give 10, 30 and 50. With an
// unknown length the list still has `count` entries, all 0.
QList<double> sampleTimes(double seconds, int count)
{
    QList<double> times;
    for (int i = 0; i < count; ++i)
        times << (seconds > 0.0 ? seconds * (2 * i + 1) / (2.0 * count) : 0.0);
    return times;
}

namespace {
// Fixed notation with a decimal point in every locale: an exponent or a comma would be misread
// inside the tool's arguments, where commas separate intervals.
QString secondsText(double seconds) { return QString::number(std::max(0.0, seconds), 'f', 6); }
} // namespace

QStringList sampleKeyframeArguments(const QString &source, const QList<double> &times, int videoStream)
{
    // Each interval seeks to its time (the key frame at or before it) and
    // reads one packet of the picture stream: that key frame.
    QStringList intervals;
    for (double t : times)
        intervals << secondsText(t) + QStringLiteral("%+#1");
    // The two entries asked for come back as lines like "packet,11.400000" and "format,1.400000",
    // which parseSampleKeyframes tells apart by their first field. A change here has to be made
    // there too.
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-select_streams"),
            videoStream >= 0 ? QString::number(videoStream) : QStringLiteral("v:0"),
            QStringLiteral("-read_intervals"),
            intervals.join(QLatin1Char(',')),
            QStringLiteral("-show_entries"),
            QStringLiteral("packet=pts_time:format=start_time"),
            QStringLiteral("-of"),
            QStringLiteral("csv"),
            path(source)};
}

std::optional<QList<double>> parseSampleKeyframes(const QString &listing, int count)
{
    QList<double> packets;
    double start = 0.0;
    for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(QLatin1Char(','));
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const double value = fields[1].toDouble(&ok);
        if (fields[0] == QLatin1String("packet")) {
            // One unreadable packet time rejects the whole listing: times and key frames are
            // matched by position, so leaving one out would shift those after it. An unreadable
            // start time merely leaves `start` at 0.
            if (!ok || !std::isfinite(value))
                return std::nullopt;
            packets << value;
        } else if (fields[0] == QLatin1String("format") && ok && std::isfinite(value)) {
            start = value;
        }
    }
    if (packets.size() != count)
        return std::nullopt;
    // The tool's -ss counts from the file's start.
    for (double &t : packets)
        t = std::max(0.0, t - start);
    // By now each time is relative to the start: a packet at 11.4 in a file that starts at 1.4 is
    // at 10.
    return packets;
}

// Groups the samples by key frame, so the tool seeks once for each group. Take 60 seconds, times
// 10, 30, 50 and key frames 0, 25, 25: half a part is 10, so the first two samples move to their
// key frames, while 50 is too far from 25 and stays. The runs are 0 with {0}, and 25 with {25,
// 50}. Lists of different lengths give no runs.
QList<SampleRun> sampleRuns(const QList<double> &times, const QList<double> &keyframes, double seconds)
{
    QList<SampleRun> runs;
    if (times.size() != keyframes.size())
        return runs;
    const double halfPart = times.isEmpty() ? 0.0 : std::max(0.0, seconds) / (2.0 * double(times.size()));
    constexpr double kSame = 1e-6;
    for (qsizetype i = 0; i < times.size(); ++i) {
        // A key frame reported after its sample's time is pulled back to that time, so no sample
        // lies before the start of its run and sampleRunArguments gets no negative offset.
        const double key = std::min(keyframes[i], times[i]);
        // Within half a part the key frame itself stands in for the sample, which saves decoding
        // up to the exact time.
        const double at = key >= times[i] - halfPart ? key : times[i];
        auto run = std::find_if(runs.begin(), runs.end(), [&](const SampleRun &r) { return std::abs(r.from - key) < kSame; });
        if (run == runs.end()) {
            runs.append(SampleRun{key, {}});
            run = runs.end() - 1;
        }
        // Equal times are stored once: sampleRunArguments asks for as many frames as there are
        // entries, and two equal conditions would select a single frame.
        if (std::none_of(run->at.begin(), run->at.end(), [&](double a) { return std::abs(a - at) < kSame; }))
            run->at.append(at);
    }
    // The tool numbers its pictures in order of time, so after sorting, picture 1 belongs to the
    // first entry.
    for (SampleRun &run : runs)
        std::sort(run.at.begin(), run.at.end());
    return runs;
}

QStringList sampleRunArguments(const QString &source, const SampleRun &run, const QString &pattern, int videoStream,
                               int threads)
{
    // After the seek the picture's times count from `from`: the first frame
    // at or after each sample's time is kept.
    QStringList picks;
    for (double at : run.at) {
        const QString t = secondsText(at - run.from);
        // True for one frame, the one that crosses the time: it is at or past it while the frame
        // before was not. A run from 25 with samples 25 and 50 tests 0 and 25.
        picks << QStringLiteral("gte(t,%1)*not(gte(prev_t,%1))").arg(t);
    }
    QStringList args;
    if (threads > 0)
        args << QStringLiteral("-threads") << QString::number(threads);
    // Both options stand before "-i" and so act on the reading: the seek jumps to the key frame,
    // and frames that no other frame needs are not decoded. The picture taken may thus be slightly
    // later than its time.
    args << QStringLiteral("-skip_frame") << QStringLiteral("noref") << QStringLiteral("-ss") << secondsText(run.from)
         << QStringLiteral("-i") << path(source);
    args << videoStreamMap(videoStream);
    // The quotes keep the commas inside the expression from being read as separators between
    // filters. Passthrough stops the tool from filling the gaps between picks with copies, and the
    // frame limit ends the run after the last pick.
    args << QStringLiteral("-an") << QStringLiteral("-vf") << QStringLiteral("select='%1'").arg(picks.join(QLatin1Char('+')))
         << QStringLiteral("-fps_mode") << QStringLiteral("passthrough") << QStringLiteral("-frames:v")
         << QString::number(run.at.size()) << QStringLiteral("-qscale:v") << QStringLiteral("2") << path(pattern);
    return args;
}

bool framesFallShort(std::int64_t got, std::int64_t expected, float fps)
{
    // Allows a fifth of a second of missing frames, but at least two: at 30 frames a second 294 of
    // 300 still pass and 293 do not; at 5 a second the limit is 2.
    const double slack = std::max(2.0, std::isfinite(fps) && fps > 0.0f ? double(fps) * 0.2 : 0.0);
    return expected > 0 && double(expected - got) > slack;
}

QString outputProblem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QCoreApplication::translate("conversion", "%1 was not written.").arg(info.fileName());
    if (!info.isFile())
        return QCoreApplication::translate("conversion", "%1 is not a file.").arg(info.fileName());
    if (info.size() <= 0)
        return QCoreApplication::translate("conversion", "%1 is empty.").arg(info.fileName());
    return {};
}

// Joins what failed, why, the tool's words and where the working files are. `what` and `why` go
// into one arg() call, so a "%1" inside either is left as it is; the tool's text is appended for
// the same reason.
QString stepFailureMessage(const QString &what, const QString &why, const QString &toolTail, const QString &workFolder)
{
    QString text = QStringLiteral("%1 failed: %2").arg(what, why);
    const QString reason = withoutBanner(toolTail);
    if (!reason.isEmpty())
        text += QCoreApplication::translate("conversion", "\n\nThe media tool reported:\n") + reason;
    text += QCoreApplication::translate("conversion",
                                        "\n\nNo video was written. The working files are kept in %1 for inspection.")
                .arg(QDir::toNativeSeparators(workFolder));
    return text;
}

// Finds the topmost missing folder above a file, or nothing when its folder exists. For
// /a/b/c/out.mp4 with just /a left it climbs from /a/b/c to /a/b and names /a/b, the one that was
// removed or renamed.
QString goneFolder(const QString &path)
{
    QString gone;
    // A private folder reached by its descriptor: where it stood.
    for (QFileInfo folder(QFileInfo(files::placeOf(path)).absolutePath()); !folder.exists();
         folder = QFileInfo(folder.absolutePath())) {
        gone = folder.absoluteFilePath();
        if (folder.isRoot() || folder.absolutePath() == gone)
            break;
    }
    return gone;
}

// Returns an empty text for a good run, else the complete message. The order goes from the root
// cause outwards: an exit status means nothing for a tool that did not start or was ended by
// force, and a crash is told apart before the general case of a stopped tool.
QString checkToolRun(const QString &what, const ToolRunResult &run, const QString &output, const QString &workFolder)
{
    if (!run.started)
        return stepFailureMessage(what,
                                  QCoreApplication::translate("conversion", "the media tool could not be started."),
                                  run.errorLines(), workFolder);
    if (run.crashed())
        // The tool's crash, not the video: its last words are only quoted
        // where they report an error.
        return stepFailureMessage(what, QCoreApplication::translate("conversion", "ffmpeg %1.").arg(run.endText()),
                                  run.reportedErrors(), workFolder);
    if (!run.normalExit)
        return stepFailureMessage(what, QCoreApplication::translate("conversion", "the media tool was stopped."),
                                  run.errorLines(), workFolder);
    if (run.exitCode != 0)
        return stepFailureMessage(
            what, QCoreApplication::translate("conversion", "the media tool ended with status %1.").arg(run.exitCode),
            run.errorLines(), workFolder);
    // The tool may end with success though it could not finish its output
    // (a full disk while it wrote the trailer).
    static const QRegularExpression unfinished(QStringLiteral("Error (writing trailer|closing file)"));
    if (unfinished.match(run.output).hasMatch())
        return stepFailureMessage(
            what, QCoreApplication::translate("conversion", "the media tool could not finish writing its output."),
            run.errorLines(), workFolder);
    // An empty `output` leaves the file checks out. The folder is looked at before the file,
    // because a vanished folder would otherwise be reported as a file that was not written.
    if (!output.isEmpty()) {
        // The tool ended with success, so what it wrote last is no reason
        // (an encoder's closing statistics): only its complaints are quoted.
        if (const QString gone = goneFolder(output); !gone.isEmpty())
            return stepFailureMessage(
                what,
                QCoreApplication::translate("conversion", "the folder %1 is gone: it was removed or renamed while "
                                                          "the video was written into it.")
                    .arg(QDir::toNativeSeparators(gone)),
                run.reportedErrors(), workFolder);
        const QString problem = outputProblem(output);
        if (!problem.isEmpty())
            return stepFailureMessage(what, problem, run.reportedErrors(), workFolder);
    }
    return {};
}

QString messageSourceIsResult(const QString &resultPath)
{
    return QCoreApplication::translate("conversion",
                                       "The converted video would be written over the source video itself (%1). "
                                       "Choose another output folder.")
        .arg(QDir::toNativeSeparators(resultPath));
}

QString messageTooShort()
{
    return QCoreApplication::translate(
        "conversion", "The video is shorter than one second, so it can only be converted whole, not trimmed. "
                      "Open it again, which keeps all of it, and save.");
}

QString messageCannotTrim()
{
    return QCoreApplication::translate(
        "conversion", "This video is shorter than one second: it cannot be trimmed and is converted whole.");
}

QString messageRangeTooShort()
{
    return QCoreApplication::translate(
        "conversion", "The kept range is shorter than one frame. Widen the range on the cut bar and save again.");
}

// The three values are filled in by one arg() call, so a percent sign followed by a digit in the
// folder's name is not taken for a placeholder.
QString messageNoRoom(const QString &workFolder, std::int64_t needed, std::int64_t available)
{
    return QCoreApplication::translate(
               "conversion", "There is not enough free disk space for the conversion: its working files need about %1 "
                             "MB in %2, but only %3 MB are free. Free some space and save again.")
        .arg(megabytes(needed), QDir::toNativeSeparators(workFolder), megabytes(available));
}

QString messageResultInWorkFolder(const QString &workFolder)
{
    return QCoreApplication::translate(
               "conversion", "The chosen folder is the application's working folder (%1), which is emptied at every "
                             "start and every conversion. Choose another output folder.")
        .arg(QDir::toNativeSeparators(workFolder));
}

QString messageSourceInWorkFolder(const QString &workFolder)
{
    return QCoreApplication::translate(
               "conversion", "The video lies in the application's working folder (%1), which a conversion empties. "
                             "Move the video to another folder, open it again and save.")
        .arg(QDir::toNativeSeparators(workFolder));
}

// The empty tool text makes stepFailureMessage leave out the section that quotes the tool.
QString messageNoFrames(const QString &workFolder)
{
    return stepFailureMessage(QCoreApplication::translate("conversion", "Extracting the frames"),
                              QCoreApplication::translate("conversion", "no frame could be extracted from the video."),
                              QString(), workFolder);
}

QString messageFolderNotWritable(const QString &folder, const QString &why)
{
    return QCoreApplication::translate(
               "conversion", "The converted video cannot be written in %1 (%2). Choose another output folder.")
        .arg(QDir::toNativeSeparators(folder), why);
}

// `why` is followed directly by "Open it again", so it has to be a full sentence with its own full
// stop. When it is empty, a general reason takes its place.
QString messageUnreadable(const QString &source, const QString &why)
{
    return QCoreApplication::translate("conversion",
                                       "The video %1 can no longer be read: %2 Open it again or choose another video.")
        .arg(QDir::toNativeSeparators(source),
             why.isEmpty() ? QCoreApplication::translate("conversion", "the media tool found no video in it.") : why);
}

QString sourceDamagedReason(const QString &source, std::int64_t got, std::int64_t expected)
{
    // Whole-number division rounds down, so 299 of 300 reads 99 and missing frames never show as
    // 100 percent. An expected count of 0 gives 0 instead of a division by zero.
    const int percent = expected > 0 ? int(std::clamp<std::int64_t>(got * 100 / expected, 0, 100)) : 0;
    return QStringLiteral("the video %1 is damaged or incomplete: only %2 of its %3 frames (%4 %) could be read.")
        .arg(QDir::toNativeSeparators(source))
        .arg(got)
        .arg(expected)
        .arg(percent);
}

QString messageSourceDamaged(const QString &source, std::int64_t got, std::int64_t expected,
                             const QString &toolWords, const QString &workFolder)
{
    // Shaped like a failed step, so `toolWords` loses its banner lines here and is left out when
    // nothing remains.
    return stepFailureMessage(QStringLiteral("Reading the video"), sourceDamagedReason(source, got, expected),
                              toolWords, workFolder);
}

} // namespace conversion
