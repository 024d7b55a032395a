#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where the running window of a user on a display listens for later starts:
// a socket in the user's runtime folder (XDG_RUNTIME_DIR), named for the
// user and the display, so that two users, or one user on two displays,
// never meet. Nothing when there is no runtime folder: a shared folder such
// as /tmp would let another user stand in for the window.
std::optional<QString> instanceSocketPath(const QString &runtimeFolder, unsigned userId, const QString &display);

// The display a start belongs to: WAYLAND_DISPLAY, else DISPLAY, else the
// platform's name ("offscreen"), reduced to letters, digits, '.', '-' and '_'.
QString displayName(const QString &wayland, const QString &x11, const QString &platform);

// The one message a later start sends: the file to open (absolute path), or
// none to bring the window to the front; and the reader of it.
QByteArray instanceMessage(const QString &path);
// The file of a complete message (empty for "bring to the front"), or
// nothing while the message is incomplete or is no message of ours.
std::optional<QString> pathFromInstanceMessage(const QByteArray &bytes);
