#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;

// The meeting point of the running window and later starts of the program
// by the same user on the same display: a local socket only that user may
// use. A later start hands its file over and ends; the running window opens
// it. Without a socket path (no runtime folder) there is no channel, and a
// later start meets the working folders' lock instead.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(std::optional<QString> socketPath, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // The channel of this process's user and display (XDG_RUNTIME_DIR, the
    // display the application is on).
    static std::optional<QString> socketPathForThisSession();

    // Whether there is a channel at all (a runtime folder).
    bool available() const { return m_path.has_value(); }

    // A later start: hands `path` (empty: just bring the window to the
    // front) to the running window and waits up to `timeoutMs` for it to
    // confirm. False when no window listens or it did not confirm.
    bool handOver(const QString &path, int timeoutMs = 3000) const;

    // The running window: listens for later starts. Called once this
    // process holds the working folders' lock, so a socket left behind by
    // an instance that was killed is stale and is replaced.
    bool listen();
    bool listening() const;

signals:
    // A later start handed over `path` ("" for "bring the window to the front").
    void fileReceived(const QString &path);

private:
    std::optional<QString> m_path;
    QLocalServer *m_server = nullptr;
};
