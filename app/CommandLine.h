#pragma once

#include "job/ManualPage.h"

#include <QString>
#include <QStringList>

// What the application's command line asks for. Worked out before any
// window exists, so --help and --version answer without a display.
struct CommandLineRequest {
    // False: print `output` and end with `exitCode`, without a window.
    bool runWindow = true;
    int exitCode = 0;
    QString output;    // for standard output (help, version)
    QString error;     // for standard error (a usage mistake)
    QString videoPath; // absolute path of the video to open, or empty
    int verbosity = 0; // -1 --quiet (errors only), 0 warnings too, 1 --verbose (informational messages too)
};

// The application's own options, for its parser, --help and its manual page.
QList<ManualOption> windowManualOptions();

// `arguments` as the process got them, the program first; relative paths
// are taken from `workingFolder`. Options of the windowing toolkit
// ("-platform offscreen", "-style fusion", …) are let through for it.
CommandLineRequest parseCommandLine(const QStringList &arguments, const QString &workingFolder);

// An argument naming a file, as a shell, a file manager ("file://…") or a
// relative path gives it, turned into an absolute local path ("" when it
// names no local file).
QString localPathFromArgument(const QString &argument, const QString &workingFolder);
