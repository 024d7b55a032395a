#pragma once

#include <QString>

// Files a conversion writes into the user's folders.

// True when both paths name one existing file (the same device and inode,
// so links, "./" and other spellings are caught).
bool isSameFile(const QString &a, const QString &b);

// Moves a finished file to its final name. With `replace` an existing file
// there is replaced in one step; without it an existing file is never
// replaced, not even one that appeared meanwhile. On failure `error` gets the
// system's reason.
enum class MoveResult { Moved, AlreadyExists, Failed };
MoveResult moveIntoPlace(const QString &from, const QString &to, bool replace, QString *error = nullptr);
