#pragma once

#include "job/OutputFiles.h"

#include <QString>
#include <QStringList>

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
};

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

// The frame rate as the tool is given it. Exact: the fraction of the usual
// NTSC rates ("30000/1001"), else a whole number or a decimal. Printf: "%f"
// (25.000000), as the desktop job's image sequences name it.
enum class RateForm { Exact, Printf };
QString frameRateText(float fps, RateForm form = RateForm::Exact);

// Removes the private result folders (below) in `folder` that an earlier
// run left behind when it was killed: this user's folders whose process is
// gone. Returns how many went.
int removeStalePrivateFolders(const QString &folder);

// The result of a conversion while it is written: a private folder (mode
// 0700, ".mirlonda-PID-XXXXXX") made beside the final file, which only this
// user can enter, holding the file the tool writes. Nobody else can put a
// link where the tool writes, and the final name is taken only by a
// complete result, in one rename. Destroying it removes what is left.
class PrivateResult {
public:
    PrivateResult() = default;
    PrivateResult(const PrivateResult &) = delete;
    PrivateResult &operator=(const PrivateResult &) = delete;
    ~PrivateResult() { discard(); }

    // Makes the folder beside `finalPath` (removing stale ones there
    // first, see removeStalePrivateFolders); false, with the system's reason
    // in *error, when the folder there cannot be written.
    bool create(const QString &finalPath, QString *error);
    bool isValid() const { return !m_folder.isEmpty(); }
    // Where the tool writes the result (short, whatever the final name).
    QString path() const;
    const QString &finalPath() const { return m_final; }
    const QString &folder() const { return m_folder; }
    // Renames the result to its final name (replacing a file there only
    // with `replace`) and removes the folder.
    MoveResult commit(bool replace, QString *error);
    // Removes the folder with whatever it holds.
    void discard();

private:
    QString m_folder;
    QString m_final;
};

} // namespace encoding
