#pragma once

#include <QString>

#include <functional>

// The user's documents folder: the XDG documents folder where the platform
// names one, else the home folder.
QString userDocumentsFolder();

// Creates `path` with its missing parents unless something already exists
// there. Returns false when the folder could not be made.
bool ensureFolderExists(const QString &path);

// Deletes everything inside `folder` and keeps the folder. A link inside is
// removed itself, never followed. Every failed removal is reported to `log`
// as "oops: " and the error's description; the walk goes on.
void removeAllContentInFolder(const QString &folder, const std::function<void(const QString &)> &log);
