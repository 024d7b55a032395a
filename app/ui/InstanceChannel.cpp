/*
 * Passes a file path from a later start of the program to the window already up, over a local
 * socket. The later start calls handOver, which blocks while it connects, writes one message and
 * waits for the answer. The running window calls listen, whose handlers gather a connection's
 * bytes until they yield a path, then answer and emit fileReceived; they need a running event
 * loop.
 */
#include "app/ui/InstanceChannel.h"

#include "app/InstanceName.h"

#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

#include <unistd.h>

namespace {
const QByteArray kConfirmed = QByteArrayLiteral("ok\n");
// A message longer than any path is none of ours.
constexpr qsizetype kMessageLimit = 64 * 1024;
} // namespace

InstanceChannel::InstanceChannel(std::optional<QString> socketPath, QObject *parent)
    : QObject(parent), m_path(std::move(socketPath))
{}

InstanceChannel::~InstanceChannel() = default;

std::optional<QString> InstanceChannel::socketPathForThisSession()
{
    return instanceSocketPath(qEnvironmentVariable("XDG_RUNTIME_DIR"), unsigned(::getuid()),
                              displayName(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"),
                                          QGuiApplication::platformName()));
}

bool InstanceChannel::handOver(const QString &path, int timeoutMs) const
{
    if (!m_path)
        return false;
    QLocalSocket socket;
    socket.connectToServer(*m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(instanceMessage(path));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    // The answer may arrive in pieces, so reading goes on until 3 bytes are there. Each wait gets
    // the full timeoutMs anew.
    while (answer.size() < kConfirmed.size() && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer.startsWith(kConfirmed);
}

// A failed listen() leaves m_server set, so the pointer alone proves nothing.
bool InstanceChannel::listening() const { return m_server && m_server->isListening(); }

bool InstanceChannel::listen()
{
    if (!m_path || listening())
        return listening();
    m_server = new QLocalServer(this);
    // Must precede listen(), which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(*m_path)) {
        // Left behind by an instance that was killed: this process holds the
        // working folders' lock, so no live window listens there.
        QLocalServer::removeServer(*m_path);
        if (!m_server->listen(*m_path))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // One buffer per connection, kept alive by the readyRead handler.
            auto bytes = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, bytes] {
                *bytes += socket->readAll();
                // 65536 bytes still pass; one more drops the connection.
                if (bytes->size() > kMessageLimit) {
                    socket->abort();
                    return;
                }
                const std::optional<QString> path = pathFromInstanceMessage(*bytes);
                if (!path)
                    return;
                socket->write(kConfirmed);
                // Closes only after pending bytes are written, so the confirmation still goes out.
                socket->disconnectFromServer();
                emit fileReceived(*path);
            });
        }
    });
    return true;
}
