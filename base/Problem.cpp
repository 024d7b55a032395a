/*
 * Turns a problem code and its string arguments into the sentence a person reads. describe() picks
 * one text per code, looks it up in the translations and then fills in the arguments by position,
 * so whoever builds a Problem must keep to the argument order used here. The helpers fetch
 * arguments, word byte counts and build the sentence shared by the lock failures. Nothing is
 * stored between calls.
 */
#include "base/Problem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The lookup happens at run time with a variable, which the translation extractor cannot follow.
// Each literal passed in is therefore also wrapped in QT_TRANSLATE_NOOP, with the same context
// "Problem"; without that wrapper it would not reach the catalogue.
QString translated(const char *text) { return QCoreApplication::translate("Problem", text); }

// value() gives an empty string for an index past the end, so a problem with too few arguments
// leaves a gap in its text instead of failing an index check.
QString arg(const Problem &problem, qsizetype i) { return problem.args.value(i); }

// `why` is the untranslated literal, marked by the caller and looked up here.
QString cannotLock(const Problem &problem, const char *why)
{
    // Both values go into one arg() call, which fills the places in a single pass: a path that
    // itself contains "%2" stays as it is. Chained calls would replace it.
    return translated(QT_TRANSLATE_NOOP("Problem",
                                        "Mirlonda cannot make sure that it is the only one using its working "
                                        "folders: the lock file %1 cannot be created (%2). Check that you may "
                                        "write in that folder, then start Mirlonda again."))
        .arg(QDir::toNativeSeparators(arg(problem, 0)), translated(why));
}

// A byte count (as text) in GB or MB, as people read memory sizes.
QString bytesText(const QString &bytes)
{
    // Text that is not a number becomes 0 and so reads "0 MB".
    const double b = bytes.toDouble();
    // Units are powers of 1024: "1610612736" gives "1.5 GB", while "536870912" falls below the
    // bound and gives "512 MB".
    if (b >= 1024.0 * 1024.0 * 1024.0)
        return translated(QT_TRANSLATE_NOOP("Problem", "%1 GB")).arg(b / (1024.0 * 1024.0 * 1024.0), 0, 'f', 1);
    return translated(QT_TRANSLATE_NOOP("Problem", "%1 MB")).arg(b / (1024.0 * 1024.0), 0, 'f', 0);
}

} // namespace

// The result is in the language of the translators installed at the time of the call; a text kept
// from earlier does not change with them.
QString describe(const Problem &problem)
{
    switch (problem.code) {
    case ProblemCode::SourceMissing:
        return translated(QT_TRANSLATE_NOOP("Problem", "no such file"));
    case ProblemCode::SourceIsFolder:
        return translated(QT_TRANSLATE_NOOP("Problem", "not a regular file (a folder)"));
    case ProblemCode::SourceIsPipe:
        return translated(QT_TRANSLATE_NOOP("Problem", "not a regular file (a named pipe)"));
    case ProblemCode::SourceIsDevice:
        return translated(QT_TRANSLATE_NOOP("Problem", "not a regular file (a device)"));
    case ProblemCode::SourceIsSocket:
        return translated(QT_TRANSLATE_NOOP("Problem", "not a regular file (a socket)"));
    case ProblemCode::SourceNotRegular:
        return translated(QT_TRANSLATE_NOOP("Problem", "not a regular file"));
    case ProblemCode::SourceNotReadable:
        return translated(QT_TRANSLATE_NOOP("Problem", "the file cannot be read (permission denied)"));
    case ProblemCode::CannotOpenSource:
        // Only the last part of the path is shown, and the second argument is inserted as already
        // worded: "/v/clip.mp4" with "no such file" gives "clip.mp4" cannot be opened: no such
        // file.
        return translated(
                   QT_TRANSLATE_NOOP(
                       "Problem", "\"%1\" cannot be opened: %2. Choose another video file."))
            .arg(QFileInfo(arg(problem, 0)).fileName(), arg(problem, 1));
    case ProblemCode::VideoNotFound:
        return translated(QT_TRANSLATE_NOOP("Problem", "The video file could not be found. It may have been moved or "
                                                       "deleted; open it again from its new place."));
    case ProblemCode::VideoUnreadable: {
        const QString reason = arg(problem, 0);
        return translated(QT_TRANSLATE_NOOP("Problem", "The file could not be read as a video (%1). It may be "
                                                       "damaged, incomplete or not a video at all; choose another "
                                                       "file."))
            .arg(reason.isEmpty() ? translated(QT_TRANSLATE_NOOP("Problem", "the media tool gave no reason")) : reason);
    }
    case ProblemCode::NoVideoPicture:
        return translated(QT_TRANSLATE_NOOP(
            "Problem", "The file holds no video picture (only sound or other data). Choose a video file."));
    case ProblemCode::ToolNotStarted:
        // Passed through without a lookup, so the words must arrive ready to show.
        return arg(problem, 0);
    case ProblemCode::ToolCrashed:
        // The second argument has to be a verb phrase, since it directly follows the tool's name
        // in the sentence.
        return translated(QT_TRANSLATE_NOOP("Problem", "The media tool %1 %2, so the file could not be read. This "
                                                       "is a fault of the tool or of the system, not of the video; "
                                                       "try again, or update ffmpeg."))
            .arg(arg(problem, 0), arg(problem, 1));
    case ProblemCode::TooLittleMemory:
        // The second and third arguments must be plain byte counts in decimal digits, because
        // bytesText() parses them; the first and last are inserted unchanged.
        return translated(QT_TRANSLATE_NOOP("Problem", "The video's frames (%1) are too large for the memory this "
                                                       "conversion may use: it needs about %2, but only %3 are "
                                                       "available (%4). Convert a smaller copy of the video, or run "
                                                       "it where more memory is available."))
            .arg(arg(problem, 0), bytesText(arg(problem, 1)), bytesText(arg(problem, 2)), arg(problem, 3));
    case ProblemCode::FfprobeMissing:
        return translated(QT_TRANSLATE_NOOP("Problem",
                                            "The media tool \"ffprobe\" was not found beside ffmpeg (looked for "
                                            "%1), so videos cannot be read.\nInstall it with ffmpeg (on Debian or "
                                            "Ubuntu the ffmpeg package holds both: sudo apt-get install ffmpeg) "
                                            "and try again."))
            .arg(QDir::toNativeSeparators(arg(problem, 0)));
    case ProblemCode::FfmpegMissing:
        return translated(QT_TRANSLATE_NOOP("Problem",
                                            "The media tool \"ffmpeg\" was not found, so videos cannot be read or "
                                            "written.\nInstall it (on Debian or Ubuntu: sudo apt-get install ffmpeg) "
                                            "and try again."));
    case ProblemCode::AlreadyRunning: {
        const QString pid = arg(problem, 1);
        // The fragment brings its own leading space, so an empty process id leaves "already
        // running and uses" with no gap, and "4242" gives "already running (process 4242) and
        // uses".
        const QString who = pid.isEmpty() ? QString()
                                          : translated(QT_TRANSLATE_NOOP("Problem", " (process %1)")).arg(pid);
        // The places run opposite to the arguments: %1 takes the process fragment, built from
        // argument 1, and %2 the folder, argument 0.
        return translated(QT_TRANSLATE_NOOP("Problem", "Mirlonda is already running%1 and uses the working folder "
                                                       "%2. Only one Mirlonda can run at a time: switch to the one "
                                                       "that is running, or quit it and start Mirlonda again."))
            .arg(who, QDir::toNativeSeparators(arg(problem, 0)));
    }
    case ProblemCode::LockFolderUncreatable:
        return cannotLock(problem, QT_TRANSLATE_NOOP("Problem", "its folder cannot be created"));
    case ProblemCode::LockPermissionDenied:
        return cannotLock(problem, QT_TRANSLATE_NOOP("Problem", "permission denied"));
    case ProblemCode::LockUnwritable:
        return cannotLock(problem, QT_TRANSLATE_NOOP("Problem", "the lock file cannot be written"));
    }
    // Reached only by a value that matches no case. The switch has no default, which lets the
    // compiler warn when a new code lacks its text.
    return {};
}
