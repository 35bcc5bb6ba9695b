#include "shell/HandOverChannel.h"

#include "shell/HandOverMessage.h"
#include "shell/InstanceLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {
QString channelPath(const QString &runtimeFolder)
{
    return QDir(runtimeFolder).filePath(QString::fromLatin1(HandOverChannelName));
}

// True when the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}
} // namespace

bool SendCommandLineToInstance(const QString &runtimeFolder, const QByteArray &message,
                               const HandOverTimings &timings)
{
    // Held while serving: whoever can take it knows that a socket file found is stale.
    InstanceLock serving(runtimeFolder, QString::fromLatin1(HandOverChannelName));
    if (!serving.tryLock())
        return false;

    const QString path = channelPath(runtimeFolder);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    server.setMaxPendingConnections(1);
    if (!server.listen(path)) {
        QLocalServer::removeServer(path);
        if (!server.listen(path))
            return false;
    }

    const QDeadlineTimer deadline(timings.connectMilliseconds);
    while (!deadline.hasExpired()) {
        bool timedOut = false;
        if (!server.waitForNewConnection(int(std::max<qint64>(1, deadline.remainingTime())), &timedOut))
            break;
        QLocalSocket *reader = server.nextPendingConnection();
        if (!reader)
            continue;
        if (!peerIsThisUser(reader->socketDescriptor())) {
            reader->abort();
            delete reader;
            continue;
        }
        reader->write(message);
        bool written = true;
        while (reader->bytesToWrite() > 0 && written)
            written = reader->waitForBytesWritten(timings.holdMilliseconds);
        if (written && reader->state() == QLocalSocket::ConnectedState)
            reader->waitForDisconnected(timings.holdMilliseconds);
        reader->abort();
        delete reader;
        server.close();
        return written;
    }
    server.close();
    return false;
}

std::optional<QByteArray> ReadHandOverMessage(const QString &runtimeFolder, int waitMilliseconds)
{
    const QString path = channelPath(runtimeFolder);
    if (!QFileInfo::exists(path))
        return std::nullopt;

    const QDeadlineTimer deadline(waitMilliseconds);
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::ReadOnly);
    if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
        return std::nullopt;   // a socket file left behind by a start that died
    if (!peerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return std::nullopt;
    }

    QByteArray message;
    while (message.size() < HandOverMessageLimit && !message.contains('\0')) {
        if (socket.bytesAvailable() == 0) {
            if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired())
                break;
            if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                continue;   // closed or out of time: the checks above end the loop
        }
        message += socket.read(HandOverMessageLimit - message.size());
    }
    socket.abort();
    return message;
}
