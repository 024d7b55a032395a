#pragma once

#include <QString>
#include <QStringList>

// What went wrong, as the core reports it: a code and the facts the text
// needs (a path, a process id, the media tool's own reason). The core never
// words a problem; the window and the command-line tools call describe().
enum class ProblemCode {
    // A source video that is not an ordinary readable file. Worded as the few
    // words that fit after the file's name ("no such file"); no arguments.
    SourceMissing,
    SourceIsFolder,
    SourceIsPipe,
    SourceIsDevice,
    SourceIsSocket,
    SourceNotRegular,
    SourceNotReadable,
    // The alert that refuses a source: the path and the words of its problem.
    CannotOpenSource,
    // The media tool's verdict on an input.
    VideoNotFound,
    VideoUnreadable, // the tool's reason, empty when it gave none
    NoVideoPicture,
    ToolNotStarted, // the runner's own words on why the tool did not start
    ToolCrashed,    // the tool's name and how it ended ("crashed (SIGSEGV, …)"): the tool failed, not the file
    TooLittleMemory, // the frame size "WxH", the memory needed and the budget (in bytes), and where the budget comes from
    FfprobeMissing, // where ffprobe was looked for (beside the ffmpeg in use)
    // Start-up.
    FfmpegMissing,
    AlreadyRunning,        // the working folder, the running instance's process id (empty when unknown)
    LockFolderUncreatable, // the lock file's path, for the three failures to take the lock
    LockPermissionDenied,
    LockUnwritable,
};

struct Problem {
    ProblemCode code;
    QStringList args;

    bool operator==(const Problem &) const = default;
};

// The English text of a problem, through the translations (one context,
// "Problem", so the catalogue keeps these texts together).
QString describe(const Problem &problem);
