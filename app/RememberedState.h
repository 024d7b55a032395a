#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

// The little the application keeps from one run to the next: the videos
// opened last (for File > Open Recent) and the folders the open and the
// folder panels were last used in, so that they start there. Kept in
// "Mirlonda/Mirlonda.conf" in the user's configuration folder
// (XDG_CONFIG_HOME, else ~/.config); a missing or unreadable file is an
// empty memory, never an error.
class RememberedState {
public:
    // The file in `configFolder`; by default the user's configuration folder.
    explicit RememberedState(const QString &configFolder = QString());
    ~RememberedState();
    RememberedState(const RememberedState &) = delete;
    RememberedState &operator=(const RememberedState &) = delete;

    static constexpr int kRecentLimit = 10;

    // Newest first, at most kRecentLimit, only files that still exist.
    QStringList recentFiles() const;
    // `path` goes to the front (once); its folder becomes the open panel's.
    void addRecentFile(const QString &path);
    void clearRecentFiles();

    // Where the open panel and the output-folder panel start: the last
    // folder used that still exists, else "" (the panel's own choice).
    QString openFolder() const;
    QString saveFolder() const;
    void setSaveFolder(const QString &folder);

    QString fileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

// `list` with `path` at its front, once, cut to `limit` entries.
QStringList withRecentFile(QStringList list, const QString &path, int limit);
