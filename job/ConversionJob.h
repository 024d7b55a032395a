#pragma once

#include "job/Encoding.h"
#include "media/ColourSpace.h"
#include "media/MediaStreams.h"
#include "media/ToolRun.h"

#include <QString>
#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <optional>

// The pure logic of a conversion: the working files, the argument list of
// every tool run, the result's path rules, the kept range, and the checks of
// what each step produced. Nothing here knows of widgets or timers.
namespace conversion {

// Working files, all inside the working folder.
QString soundFile(const QString &workFolder);          // audio.wav
QString framePattern(const QString &workFolder);       // output_%08d.jpg
QString filteredPattern(const QString &workFolder);    // w_output_%08d.jpg
QString silentVideoFile(const QString &workFolder);    // outputnoaudio.avi
QString soundVideoFile(const QString &workFolder);     // output.avi
QString beforeCutFile(const QString &workFolder);      // output.mp4
// The sampled frames that estimate the room needed: sample_frame_R_1.jpeg,
// sample_frame_R_2.jpeg, … of sample run R (from 1), and their pattern.
QString sizeProbeFrame(const QString &workFolder, int run, int index);
QString sizeProbePattern(const QString &workFolder, int run);

// The probed frame rate as the tool is given it: "%f" (25.000000).
QString fpsText(float fps);

// Argument lists, in the order of the steps.
QStringList extractSoundArguments(const QString &source, const QString &workFolder);
// `videoStream` >= 0 names the picture stream to read ("-map 0:N"): the
// one chosen by chooseVideoStream, so every tool reads the same picture.
// `colourFilter` (see jpegFramesFilter), when given, goes in as "-vf".
QStringList extractFramesArguments(const QString &source, const QString &workFolder, float fps, int videoStream = -1,
                                   const QString &colourFilter = QString());
// The frames as JPEG files hold them, whatever the source: the source's
// colours as the plan reads them, in JPEG's own full-range BT.601. With
// `zscale` (an ffmpeg that has it) the matrices are converted in floating
// point with one rounding; else through 8-bit RGB, a level less exact.
QString jpegFramesFilter(const ColourPlan &colour, bool zscale = false);
// What the result's encode adds to the job's own picture and sound: the
// colour plan (from JPEG's BT.601 to the result's matrix, with its tags),
// and, with a `source`, the source's other tracks, chapters and metadata,
// the job's sound standing in for its first sound track.
struct ResultExtras {
    std::optional<ColourPlan> colour;
    bool zscale = false; // convert the matrix with zscale (see jpegFramesFilter)
    QString source;
    MediaStreams streams;
};
// The image sequence is read at the probed rate, so the picture keeps the
// source's duration (without it the tool assumes 25 frames a second).
// With `threads` > 0 the conversion of the JPEGs' full-range colours for the
// encoder (in the tool's one filter thread otherwise, the step's bottleneck)
// is split over that many threads, with the same bytes.
QStringList encodeFramesArguments(const QString &workFolder, float fps, int threads = 0);
QStringList addSoundArguments(const QString &workFolder, float fps);
// Step 5 on several cores: the frames cut into runs of consecutive frames
// (one per pair of CPUs, at least 2 on 2 CPUs, none shorter than
// kMinChunkFrames), each encoded by a tool of its own at the same time, and
// the parts joined without a new encoding into the one silent video. Its
// frames and their timestamps are those of a single run: the encoder keeps
// no state from one frame to the next but its key frames.
inline constexpr std::int64_t kMinChunkFrames = 25;
struct FrameChunk {
    std::int64_t first = 1; // the number of its first frame file (from 1)
    std::int64_t count = 0;
};
QList<FrameChunk> frameChunks(std::int64_t frames, int cpus);
// outputnoaudio_part1.avi, …: the parts, removed once joined.
QString silentVideoPart(const QString &workFolder, int index);
// The concat list of the parts, beside them (their names only, so the
// working folder's own name never has to be quoted).
QString silentVideoPartList(const QString &workFolder);
QByteArray partListText(int parts);
// One part: `chunk`'s frames, with `threads` filter threads, into `output`.
QStringList encodeFramesChunkArguments(const QString &workFolder, float fps, const FrameChunk &chunk,
                                       int threads, const QString &output);
// The parts of the list copied one after the other into the silent video.
QStringList joinFramePartsArguments(const QString &workFolder);
// The video the MP4 encode reads: with the sound, or the silent one when the
// source has no sound.
QString finalEncodeInput(const QString &workFolder, bool withSound);
// The job's own options ("-qscale 0", the cut's "-ss"/"-t") followed by the
// shared encoding: padded to even dimensions, H.264 with `encoder` in
// yuv420p, AAC, so the result plays everywhere. ("-qscale" has no effect on
// H.264; it stays as the job has always named it.)
QStringList encodeMp4Arguments(const QString &input, const QString &output, bool withSound,
                               const encoding::EncoderSettings &encoder = {}, const ResultExtras &extras = {});
QStringList cutArguments(const QString &input, const QString &startText, const QString &lengthText,
                         const QString &output, bool withSound, const encoding::EncoderSettings &encoder = {},
                         const ResultExtras &extras = {});

// What a result is named after: the folder it goes into and the video it is
// made from. Every result, of the window's Save and of the tools, is named
// by outputPath from one of these.
struct OutputNaming {
    QString folder;
    QString source;
    // The result's extension: the window's is always "mp4", a tool's the
    // chosen format's.
    QString extension = QStringLiteral("mp4");
    // For the tools: the look's name ("toon"), which goes into the name
    // (clip-toon.mp4) when NAME.EXT would be the source itself.
    QString look = QString();
};
// The result: the folder, the source's name without its last extension,
// ".mp4" (holiday.clip.avi gives holiday.clip.mp4; a name that only starts
// with a dot keeps it whole); NAME-LOOK.EXT with a look when NAME.EXT is
// the source. The name is fitted to the file system's limit.
QString outputPath(const OutputNaming &naming);
// True when `path` is `folder` or lies inside it, links resolved.
bool isInsideFolder(const QString &path, const QString &folder);

// The kept range. Untrimmed exactly when it is 0 to 100.
bool isUntrimmed(float startPercent, float endPercent);
struct KeptRange {
    float start = 0.0f;     // seconds, d × start% ÷ 100 in single precision
    float length = 0.0f;    // seconds, d × (end% − start%) ÷ 100
    QString startText;      // "%02u:%02u:%02u.%03u"
    QString lengthText;
    std::uint64_t segmentSeconds = 0; // whole seconds of the length text
};
KeptRange keptRange(std::int64_t durationSeconds, float startPercent, float endPercent);
// The kept range is cut in whole seconds, so a clip shorter than one second
// cannot be trimmed: it is always converted whole.
bool canTrim(std::int64_t durationSeconds);
// True when the kept range holds at least one whole frame at `fps`.
bool holdsAFrame(const KeptRange &range, float fps);

// The frame files of a listing of the working folder: the names that end in
// ".jpg" (exact case), in their numbered order.
QStringList frameNames(const QStringList &entries);
// output_00000042.jpg gives w_output_00000042.jpg.
QString filteredFrameName(const QString &frameName);

// The room the frames need: every frame twice (extracted and filtered).
std::int64_t estimatedFrameCount(double exactSeconds, float fps);
std::int64_t roomNeeded(std::int64_t firstFrameBytes, std::int64_t frameCount);
// What the working folder holds at most during a job, from frames sampled
// across the clip: both frame sets, the silent and the sounding AVI (each
// no larger than a set of the larger frames), the sound as 16-bit stereo
// at up to 96 kHz, and the full-length MP4 of a trimmed job; with a margin
// of a quarter and 16 MB.
struct WorkingRoom {
    std::int64_t frameCount = 0;
    std::int64_t largestFrameBytes = 0;     // the largest extracted sample
    std::int64_t largestFilteredBytes = 0;  // the largest sample after the effect
    double seconds = 0.0;
    bool withSound = false;
    bool trimmed = false;
};
inline constexpr std::int64_t kWorkingRoomSlackBytes = 16 * 1024 * 1024;
std::int64_t workingRoomNeeded(const WorkingRoom &room);
// No frame the job writes can be larger than this, a pixel, plus a header:
// baseline JPEG codes a coefficient in at most 26 bits, 3.25 bytes a pixel
// a plane (9.75 with unshared colour planes), and MPEG-4's intra codes at
// most 30, 5.6 bytes a pixel at 4:2:0.
inline constexpr std::int64_t kMostFrameBytesPerPixel = 10;
inline constexpr std::int64_t kMostFrameHeaderBytes = 64 * 1024;
// `room` with every frame, extracted and filtered, of width x height at that
// size: the most workingRoomNeeded can give for any sampled frames. Where
// the disk holds it, no frames need sampling.
WorkingRoom mostWorkingRoom(WorkingRoom room, int width, int height);
// Where the frames are sampled: `count` times spread over the clip (at
// the middle of each of `count` equal parts).
QList<double> sampleTimes(double seconds, int count);
inline constexpr int kRoomSamples = 5;
// A decoder reaches a time from the key frame before it, which may lie far
// back (a clip may have a single one): the samples are taken from one
// decoding run per key frame, each sample at its own time, or at the key
// frame itself where that lies within the part of the clip the sample
// stands for (a frame decoded for nothing but the key frame).
// The key frame at or before each of `times`, as the tool reads the packets
// after seeking there (one packet each, nothing decoded): the arguments of
// that listing for the probe tool, and the times it gives (seconds from the
// file's start, in the order of `times`), or none when the listing is not
// one key frame per time.
QStringList sampleKeyframeArguments(const QString &source, const QList<double> &times, int videoStream = -1);
std::optional<QList<double>> parseSampleKeyframes(const QString &listing, int count);
struct SampleRun {
    double from = 0.0;  // the key frame the run decodes from (seconds)
    QList<double> at;   // the times of its samples, ascending, none before `from`
    bool operator==(const SampleRun &) const = default;
};
// The runs for the sample `times` of a clip of `seconds`, given the key
// frame before each (`keyframes`, as many as `times`).
QList<SampleRun> sampleRuns(const QList<double> &times, const QList<double> &keyframes, double seconds);
// One run: its samples extracted as the job extracts its frames, the first
// frame at or after each time, into `pattern` (numbered from 1); frames no
// other frame refers to are not decoded on the way. With `threads` > 0 its
// decoder uses that many threads (0: its own choice).
QStringList sampleRunArguments(const QString &source, const SampleRun &run, const QString &pattern,
                               int videoStream = -1, int threads = 0);

// True when `got` frames fall short of the `expected` ones by more than a
// frame or so: two frames, or a fifth of a second at `fps`, whichever is
// more (a container's duration may count a sound that lasts a little
// longer than the picture).
bool framesFallShort(std::int64_t got, std::int64_t expected, float fps);

// Empty when `path` is a non-empty file; otherwise what is wrong with it.
QString outputProblem(const QString &path);
// What a failed step tells the user: what failed, why, the tool's error
// lines, and where the working files were kept.
QString stepFailureMessage(const QString &what, const QString &why, const QString &toolTail,
                           const QString &workFolder);
// The outermost folder above `path` that no longer exists (the output
// folder removed while a tool wrote into it), empty when its folder is there.
QString goneFolder(const QString &path);
// Empty when the run succeeded and wrote `output`; otherwise the message.
QString checkToolRun(const QString &what, const ToolRunResult &run, const QString &output,
                     const QString &workFolder);

// Reasons not to start, in the words shown to the user.
QString messageSourceIsResult(const QString &resultPath);
QString messageTooShort();
// What the cut bar says when it cannot trim the clip.
QString messageCannotTrim();
QString messageRangeTooShort();
QString messageNoRoom(const QString &workFolder, std::int64_t needed, std::int64_t available);
QString messageResultInWorkFolder(const QString &workFolder);
QString messageSourceInWorkFolder(const QString &workFolder);
QString messageNoFrames(const QString &workFolder);
QString messageFolderNotWritable(const QString &folder, const QString &why);
QString messageUnreadable(const QString &source, const QString &why);
// "the video … is damaged or incomplete: only N of its M frames (P %) could
// be read."
QString sourceDamagedReason(const QString &source, std::int64_t got, std::int64_t expected);
// The source gave fewer frames than its duration holds: it is damaged or
// was cut short. `toolWords` are the tool's error lines.
QString messageSourceDamaged(const QString &source, std::int64_t got, std::int64_t expected,
                             const QString &toolWords, const QString &workFolder);

} // namespace conversion
