#pragma once

#include "base/PrivateFolder.h"
#include "job/OutputFiles.h"
#include "media/MediaStreams.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <optional>

// What every conversion shares when it writes its result, the desktop job's
// steps and the stream alike: the encoder and its settings, the sound, the
// padding to even dimensions and the pixel format; the frame rate as the
// tool is given it; and the private folder in which the tool writes the
// result before it takes its final name.
namespace encoding {

// The x264 preset of every encode unless asked otherwise: measured on the
// effect's frames to give the quality of the slower default ("medium", SSIM
// 0.940 both) for about a fifth less encoder time.
inline constexpr const char *kDefaultPreset = "fast";
inline constexpr int kDefaultCrf = 23;

struct EncoderSettings {
    QString preset = QString::fromLatin1(kDefaultPreset);
    int crf = kDefaultCrf;
    int threads = 0;   // x264's frame threads, 0: its own choice (1.5 per CPU)
    int lookahead = 0; // frames x264 looks ahead for its rate control, 0: the preset's
    QString tuning;    // x264 options for what the pictures are ("aq-mode=2:psy=0"), empty: none
    int references = 0; // reference frames x264 searches (its ref), 0: the preset's
    QString motionSearch; // x264's motion search ("dia", "hex" ...), empty: the preset's
};

// The x264 preset of the desktop job's MP4 (the window's Save and
// mirlonda-convert, steps 7 and 8), whose frames come from its MPEG-4 AVI.
// Measured at crf 23 on the job's own frames (the cartoon of a 1080p pan and
// of a 720p real clip, 2 and 8 cores) and on the toon's and the sketch's
// frames of the real clip: "faster" takes 10-24 % less encoder CPU and up
// to a quarter less wall time than "fast", for an SSIM against the
// encoder's input at most 0.00013 lower and 2-5 % more bits. A shorter
// lookahead, or threads other than x264's own, changed nothing
// consistently; "veryfast" reaches fast's SSIM at crf 21, for half the CPU
// but 15-20 % more bits. The stream (mirlonda-render) keeps kDefaultPreset.
inline constexpr const char *kJobPreset = "faster";
// One reference frame instead of that preset's two, as the stream takes it:
// on the same frames 9-16 % less encoder CPU for the cartoon, 13-15 % for
// the toon and the sketch, SSIM at most 0.00015 lower, up to 2 % more bits.
inline constexpr int kJobReferences = 1;
EncoderSettings jobEncoderSettings();

// The x264 options that suit the frames of effect `effectType` (EffectType):
// the cartoon's and the toon's flat areas and hard edges are kept as well
// (SSIM against the exact frames no lower at the same crf) with the
// variance-based adaptive quantizer and without psychovisual tuning (which
// spends bits on grain the looks do not have), for about 5 % less encoder
// time and 5-11 % fewer bits; the sketch gains nothing from them.
QString lookTuning(std::uint64_t effectType);
// `settings` with the tuning of `effectType`, unless it has one already.
EncoderSettings forLook(EncoderSettings settings, std::uint64_t effectType);

// The encoder of a stream render (mirlonda-render, and so the farm's
// segments) asked for `settings`, for the frames of effect `effectType`, of
// width x height, on a budget of `cpus` CPUs. Measured on the looks' frames
// of real footage (720p, cartoon, toon and sketch, x264 alone and whole
// renders at 2, 4 and 8 CPUs, alternated):
//  - the look's tuning (forLook);
//  - with the default preset, one reference frame instead of its two and
//    the diamond motion search instead of the hexagon: the looks' flat
//    frames find little in the second reference or the wider search. x264
//    alone on the exact frames: 19-20 % less CPU for the cartoon and the
//    toon (real clip, grainy 1080p pan), 11 % for the sketch; SSIM
//    against them -0.00003 to -0.00006 on the real clip, -0.0002 on the
//    pan; 0.4-2.5 % more bits;
//  - one frame thread per CPU of the budget instead of x264's 1.5: 3 % less
//    CPU at 8 CPUs, the same time at 2 and 4 (the stream's own workers keep
//    the CPUs busy that more frame threads would fill);
//  - bounded for big frames (boundedForFrame).
// Threads, references or a search asked for are kept.
EncoderSettings forStream(EncoderSettings settings, std::uint64_t effectType, int width, int height, int cpus);

// x264 holds a few full frames per frame thread and one per frame it looks
// ahead: at 4K with 16 CPUs that is over 3 GB. These are the pixels all of
// its threads' frames, and all the frames looked ahead, may add up to: the
// threads and the lookahead that keep within them at 4K (8 threads, 10
// frames; the lookahead of 10 instead of 30 measured at SSIM -0.0006), and
// that leave 1080p as it is. A decoder's frame threads hold frames too:
// the same bound on threads serves for it.
inline constexpr long long kEncoderThreadPixels = 8LL * 3840 * 2160;
inline constexpr long long kEncoderLookaheadPixels = 10LL * 3840 * 2160;
// The frame threads of a decoder of width x height frames on `cpus` CPUs
// within the bound, or 0 where its own choice (one per CPU) keeps within it.
int boundedDecoderThreads(int width, int height, int cpus);
// `settings` with its threads and lookahead bounded for frames of
// width x height on `cpus` CPUs (where x264 would go beyond the bounds).
EncoderSettings boundedForFrame(EncoderSettings settings, int width, int height, int cpus);

// H.264 with the settings, in the pixel format every player decodes.
QStringList videoEncoderArguments(const EncoderSettings &settings);
// AAC for the sound, or nothing when there is none.
QStringList soundEncoderArguments(bool withSound);
// The filter that pads a picture to even dimensions (H.264 in 4:2:0 needs
// them) with black on the right and bottom: for a known size, its padded
// size, empty when already even; for an unknown size (0 x 0), a filter that
// pads whatever size comes.
QString evenPaddingFilter(int width = 0, int height = 0);

// The containers a result can be written in. MP4 (H.264 and AAC) is the
// default; MKV and MOV hold the same H.264; WebM has VP9 and Opus; GIF and
// APNG are animated pictures without sound.
enum class Container { Mp4, Mkv, Mov, WebM, Gif, Apng };
struct OutputFormat {
    Container container = Container::Mp4;
    // An MP4 or MOV written where the tool cannot seek back (a pipe, a
    // device): in fragments, each complete on its own.
    bool fragmented = false;

    bool isPicture() const { return container == Container::Gif || container == Container::Apng; }
    bool hasSound() const { return !isPicture(); }
    // The name -f takes and the file name's extension ("mp4", "mkv", "mov",
    // "webm", "gif", "apng").
    QString name() const;
    QString extension() const;
    bool operator==(const OutputFormat &) const = default;
};
// The formats by their -f names, in the order help texts list them.
const QList<Container> &containers();
QString containerName(Container container);
// The format of a -f value ("mkv", also "matroska"), or none.
std::optional<Container> containerNamed(const QString &name);
// The format a file name's extension asks for (".m4v" is MP4, ".png" APNG),
// or none.
std::optional<Container> containerForFileName(const QString &fileName);
// The extensions known, for messages: ".mp4, .m4v, .mkv, ...".
QString knownExtensions();

// How a result is written at `outputPath` with the -f value `formatName`
// (may be empty): the named format, else the one of the extension; an
// output that cannot seek ("-", a fifo, a character device) with no known
// extension gets fragmented MP4, and MP4 or MOV there are fragmented. Only
// a name with an unknown extension that is or would be a regular file is
// refused, with the known extensions in *error.
std::optional<OutputFormat> chooseOutputFormat(const QString &formatName, const QString &outputPath, QString *error);
// True when `path` is standard output ("-") or an existing file the tool
// cannot seek in (a fifo, a socket, a character device).
bool isUnseekableOutput(const QString &path);

// The picture options of `format`: H.264 (MP4, MKV, MOV) or VP9 (WebM)
// with the settings and the colour tags; for GIF and APNG the whole filter
// that makes the animation (at most 25 frames/s and 720 px wide; GIF with
// a palette made for the clip).
QStringList videoArgumentsFor(const OutputFormat &format, const EncoderSettings &settings);
// The muxer's options: -f and the flags of the container.
QStringList muxerArguments(const OutputFormat &format);
// The filter of an animation (GIF: palettegen/paletteuse), which must be
// the last of the picture's filters.
// `fps` is the picture's rate; empty for formats that are not animations.
QString animationFilter(const OutputFormat &format, float fps);
// Animations longer than this are slow to make and huge: say so.
inline constexpr double kLongAnimationSeconds = 30.0;

// What a result keeps of its source besides the picture: every audio track
// (copied when the container takes its codec, else encoded for it), the
// text subtitles (converted to the container's text form; picture
// subtitles cannot be and are left out, with a warning), the chapters and
// the file's metadata (title, creation_time ...). `input` is the source's
// input index on the tool's line; `firstSound` is where the first audio
// track comes from instead, when it is not the source's own ("0:a:0", the
// desktop job's sound), its language and disposition still the source's.
struct KeptStreams {
    QStringList arguments;
    QStringList warnings;
    int soundTracks = 0;
    int subtitleTracks = 0;
};
KeptStreams keptStreamArguments(const MediaStreams &source, int input, const OutputFormat &format,
                                const QString &firstSound = QString());

// The frame rate as the tool is given it. Exact: the fraction of the usual
// NTSC rates ("30000/1001"), else a whole number or a decimal. Printf: "%f"
// (25.000000), as the desktop job's image sequences name it.
enum class RateForm { Exact, Printf };
QString frameRateText(float fps, RateForm form = RateForm::Exact);

// What may be written to: a regular file (replaced only as asked) or a new
// name; with DevicesToo also a character device or a named pipe, written
// straight into (so /dev/null is a null sink and a pipe streams), also
// through a symbolic link that leads to one. A symbolic link to anything
// else, a folder, a socket or a block device is refused: nothing is written
// through a link or over what is not a file.
enum class OutputTargets { FilesOnly, DevicesToo };
// Why `finalPath` cannot be written to, in words that follow its name
// ("is a folder"), or empty.
QString outputRefusal(const QString &finalPath, OutputTargets targets);

// The result of a conversion while it is written: a private folder (mode
// 0700, ".mirlonda-PID-XXXXXX", see files::PrivateFolder) made beside the
// final file, which only this user can enter, holding the file the tool
// writes; the tool reaches it through the folder's descriptor, so renaming
// or replacing the folder's name changes nothing. The final name is taken
// only by a complete result, in one rename from that descriptor. Destroying
// it removes what is left. A device or named pipe is written straight into.
class PrivateResult {
public:
    PrivateResult() = default;
    PrivateResult(const PrivateResult &) = delete;
    PrivateResult &operator=(const PrivateResult &) = delete;
    ~PrivateResult() { discard(); }

    // Makes the folder beside `finalPath` (removing the stale ones that
    // killed runs left there first, see files::isStale), or opens the device or pipe
    // there (waiting for a pipe's reader until `cancel`); false, with the
    // reason in *error, when the folder there cannot be written or the
    // output is refused (outputRefusal).
    bool create(const QString &finalPath, QString *error, OutputTargets targets = OutputTargets::FilesOnly,
                const std::atomic<bool> *cancel = nullptr);
    bool isValid() const { return m_private.isOpen() || m_device.isOpen(); }
    // Where the tool writes the result (short, whatever the final name).
    QString path() const;
    // Another file in the private folder, reached the same way (empty for a device).
    QString pathOf(const QByteArray &name) const { return m_private.isOpen() ? m_private.path(name) : QString(); }
    // False for a device or pipe: the result must be written without seeking.
    bool seekable() const { return !m_device.isOpen(); }
    const QString &finalPath() const { return m_final; }
    // The private folder as it was made (empty for a device).
    QString folder() const { return m_private.displayPath(); }
    // Renames the result to its final name (replacing a regular file there
    // only with `replace`, never anything else) and removes the folder.
    MoveResult commit(bool replace, QString *error);
    // Removes the folder with whatever it holds (a device is only closed).
    void discard();

private:
    files::PrivateFolder m_private;
    files::Descriptor m_target; // the final file's folder
    files::Descriptor m_device;
    QByteArray m_finalName;
    QString m_final;
};

} // namespace encoding
