#pragma once

#include "base/Problem.h"

#include <QString>
#include <QUrl>

#include <optional>

// Checks made on a source video before any run of the media tool, which
// would wait forever on a named pipe or a device that never delivers data.

// None when `path` names a regular file (a link to one counts) that can be
// read; otherwise what it is (ProblemCode::SourceMissing, SourceIsPipe, …).
// Never opens the file, so it cannot block.
std::optional<Problem> checkSourceFile(const QString &path);

// The problem of checkSourceFile in words ("no such file", "not a regular
// file (a named pipe)"), empty when there is none; and the informative text
// of the alert that refuses `path` for it. For the conversion job, which
// still reports in words.
QString sourceFileProblem(const QString &path);
QString messageCannotOpenSource(const QString &path, const QString &problem);

// ---- File names ----

// The longest file name (one path component) the file systems take, in bytes.
constexpr int kMaxFileNameBytes = 255;

// `stem` + `suffix` as one file name of at most kMaxFileNameBytes bytes
// (encoded as the file system gets it): the stem loses whole characters
// from its end when the name would be too long.
QString fittedFileName(const QString &stem, const QString &suffix);

// A path as Qt can hand it on. Qt decodes file names as UTF-8 and replaces
// bytes that are not UTF-8, so such a name no longer opens. `raw` is the
// path's bytes as the system gave them (argv, a dropped URL):
// - a path that survives decoding is returned decoded;
// - a path of an existing file or folder that does not survive is given a link in a
//   private folder (mode 0700, this process's alone) named after it, with
//   "_" for every byte that is not UTF-8, and the link's path is returned;
// - anything else (a name to be made, say) is kept exactly, its odd bytes as
//   files::pathFromBytes keeps them, for files::pathBytes to give back.
QString openablePath(const QByteArray &raw);

// The same for a dropped file's URL, whose percent-encoded path keeps the
// bytes that QUrl::toLocalFile() would replace. Empty when it is no local file.
QString openableLocalFile(const QUrl &url);

// The folder in which files named after `source` are written ("beside the
// source"): its own folder, or for a link made by openablePath the folder of
// the file it stands for (a link to that folder when its name is not UTF-8
// either).
QString folderBesideSource(const QString &source);

// The file name of `source` as the system has it: for a link made by
// openablePath, the name of the file it stands for (its odd bytes kept as
// files::pathFromBytes keeps them), so what is named after it gets the very
// same bytes.
QString sourceFileName(const QString &source);

// `path` as a place to write: a link made by openablePath is not written
// through (a rename would replace the link), its file's real place is used,
// under the link's name.
QString writablePath(const QString &path);
