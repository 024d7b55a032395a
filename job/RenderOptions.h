#pragma once

#include "job/Encoding.h"
#include "job/ManualPage.h"
#include "settings/NodeImageInformation.h"

#include <QString>
#include <QStringList>

#include <optional>

// What one command line of the batch renderer asks for.
struct RenderOptions {
    QStringList inputs;
    QString outputFile;          // -o: only with a single input
    QString outDir;              // --out-dir: else each input's own folder
    QString format;              // -f: a format name, else the output's extension decides
    int preset = 0;              // 1..24, 0 for none
    NodeImageInformation settings; // the preset (if any), the effect, then every --set
    double trimStart = 0.0;      // percent of the duration
    double trimEnd = 100.0;
    int crf = encoding::kDefaultCrf;                                       // H.264 quality, 0 (best) to 51
    QString encoderPreset = QString::fromLatin1(encoding::kDefaultPreset); // one of encoderPresetNames()
    int jobs = 0;                // frames filtered at once, 0: the default
    int threads = 0;             // CPUs for this render and its tools, 0: all it may use
    QString segment;             // --segment K/N or auto/N: only that share of the frames, video only
    QString planPath;            // --plan: the frames and range every segment shares
    int writePlanSegments = 0;   // --write-plan N: count the frames, write the plan for N segments, exit
    bool join = false;           // --join: inputs are SOURCE SEGMENT..., joined into -o
    QString progressPath;        // --progress: key=value progress lines to FILE, or - for standard output
    bool overwrite = false;      // replace an existing output file
    bool parents = false;        // --parents: make the folders of -o that are missing
    bool verbose = false;        // -v: say what runs
    bool quiet = false;
    bool listPresets = false;
    bool help = false;
    bool version = false;

    bool trimmed() const { return trimStart != 0.0 || trimEnd != 100.0; }
};

// Either options, or a usage error (exit status 2) with its message.
struct RenderOptionsParse {
    std::optional<RenderOptions> options;
    QString error;
};

// Parses the arguments after the program name, GNU style: "--name value" or
// "--name=value", "-o FILE" or "-oFILE", short options bundled ("-qy",
// "-qj4"), a value may start with "-", and "--" ends the options. Settings
// are applied in this order whatever the order on the line: the preset, then
// --effect, then each --set in turn.
RenderOptionsParse parseRenderOptions(const QStringList &arguments);

// Whether a spelling of an option of mirlonda-render ("--crf", "-j",
// "--crf=23", "-qj4") takes a value that follows as the next argument;
// nothing when it is no option of the render.
std::optional<bool> renderOptionTakesValue(const QString &spelling);

// The encoder presets --encoder-preset accepts, fastest first.
const QStringList &encoderPresetNames();

// The text of --help and --version.
QString renderUsage();
QString renderVersion();
// The options as the manual page lists them.
QList<ManualOption> renderManualOptions();
// One line per preset: its number, effect and colour variation.
QString presetListing();
