#pragma once

#include "job/ManualPage.h"

#include "job/Farm.h"
#include "job/RenderCommand.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

// The command line of mirlonda-farm: a subcommand, the farm's own options
// (one table, which also makes --help and the manual), and every other
// option handed to mirlonda-render as it is.
struct FarmOptions {
    QString command;           // slurm, local, k8s, status, resume; task, plan, join (run by the jobs)
    int segments = 0;          // --segments N
    bool perFile = false;      // --per-file
    int cpusPerTask = 0;       // --cpus-per-task C, 0: 2
    QString partition;         // --partition P
    bool wait = false;         // --wait
    QString workDir;           // --work-dir D
    QString outputFile;        // -o FILE
    QString outDir;            // --out-dir D
    int parallel = 0;          // --parallel P (local), 0: all tasks at once
    farm::KubernetesSettings kubernetes;
    bool waitForSegments = false; // join --wait-for-segments
    int taskIndex = -1;        // task --index K, else from the environment
    bool keepWork = false;     // --keep-work (local)
    bool quiet = false, verbose = false, help = false, version = false;
    QStringList renderOptions; // everything the farm does not know, for mirlonda-render
    QStringList positional;    // sources, or the work folder
};
struct FarmOptionsParse {
    std::optional<FarmOptions> options;
    QString error;
};
FarmOptionsParse parseFarmOptions(const QStringList &arguments);
QString farmUsage();
QString farmVersion();
// The options as the manual page lists them.
QList<ManualOption> farmManualOptions();

// Where the farm writes: results on standard output, errors on standard
// error, as the render does.
using FarmConsole = RenderConsole;
// The programs it runs: mirlonda-render beside it, and Slurm's tools on the PATH.
struct FarmPrograms {
    QString render;
    QString farm;
    QString sbatch = QStringLiteral("sbatch");
    QString squeue = QStringLiteral("squeue");
    QString scancel = QStringLiteral("scancel");
};
// Runs the whole command line; returns the exit status (0 done, 1 failed,
// 2 wrong usage, 128 + the signal when stopped).
int runFarmCommand(const QStringList &arguments, const FarmConsole &console, const FarmPrograms &programs,
                   const std::atomic<int> *stopSignal);
