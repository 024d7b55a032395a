#pragma once

#include <QString>

// Checks made on a source video before any run of the media tool, which
// would wait forever on a named pipe or a device that never delivers data.

// Empty when `path` names a regular file (a link to one counts) that can be
// read; otherwise what it is, in a few words that fit after the name:
// "no such file", "not a regular file (a named pipe)", "not a regular file
// (a folder)", "not a regular file (a device)", "the file cannot be read
// (permission denied)". Never opens the file, so it cannot block.
QString sourceFileProblem(const QString &path);

// The informative text of the alert that refuses to open `path`.
QString messageCannotOpenSource(const QString &path, const QString &problem);
