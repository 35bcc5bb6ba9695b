#include "shell/HandOverChannel.h"

#include "shell/HandOverMessage.h"
#include "shell/InstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <memory>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A connected sender that sends nothing for this long is given up.
constexpr int SilentSenderMilliseconds = 60000;
// After a message, the next start that waits for its turn serves within a few of the lock's
// polls: the channel is looked at again this soon, this many times, before the next tick.
constexpr int QuickPollMilliseconds = 100;
constexpr int QuickPolls = 5;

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

int remaining(const QDeadlineTimer &deadline) { return int(std::max<qint64>(1, deadline.remainingTime())); }
} // namespace

bool SendCommandLineToInstance(const QString &runtimeFolder, const QByteArray &message,
                               const HandOverTimings &timings)
{
    const QDeadlineTimer deadline(timings.connectMilliseconds);
    // Held while serving: whoever can take it knows that a socket file found is stale. Starts
    // made together take turns.
    InstanceLock serving(runtimeFolder, QString::fromLatin1(HandOverChannelName));
    if (!serving.waitForLock(remaining(deadline)))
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

    while (!deadline.hasExpired()) {
        bool timedOut = false;
        if (!server.waitForNewConnection(remaining(deadline), &timedOut))
            break;
        const std::unique_ptr<QLocalSocket> reader(server.nextPendingConnection());
        if (!reader)
            continue;
        if (!peerIsThisUser(reader->socketDescriptor())) {
            reader->abort();
            continue;
        }
        reader->write(message);
        bool written = true;
        while (reader->bytesToWrite() > 0 && written)
            written = reader->waitForBytesWritten(timings.holdMilliseconds);
        // The instance answers once it has the whole message.
        bool acknowledged = false;
        const QDeadlineTimer answer(timings.holdMilliseconds);
        while (written && !acknowledged && !answer.hasExpired()) {
            if (reader->bytesAvailable() == 0 && !reader->waitForReadyRead(remaining(answer)))
                break;
            acknowledged = reader->readAll().contains(HandOverAcknowledgement);
        }
        reader->abort();
        server.close();
        return acknowledged;
    }
    server.close();
    return false;
}

HandOverReceiver::HandOverReceiver(const QString &runtimeFolder, QObject *parent)
    : QObject(parent), path_(runtimeFolder.isEmpty() ? QString() : channelPath(runtimeFolder))
{
    quickPoll_.setInterval(QuickPollMilliseconds);
    connect(&quickPoll_, &QTimer::timeout, this, [this] {
        if (--quickPolls_ <= 0)
            quickPoll_.stop();
        poll();
    });
}

HandOverReceiver::~HandOverReceiver() = default;

void HandOverReceiver::poll()
{
    if (socket_) {
        if (!idle_.hasExpired())
            return;
        finish(false);
    }
    if (path_.isEmpty() || !QFileInfo::exists(path_))
        return;
    socket_ = new QLocalSocket(this);
    checked_ = false;
    message_.clear();
    idle_.setRemainingTime(SilentSenderMilliseconds);
    const QPointer<QLocalSocket> socket = socket_;
    connect(socket, &QLocalSocket::connected, this, &HandOverReceiver::checkSender);
    connect(socket, &QLocalSocket::readyRead, this, &HandOverReceiver::readMessage);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        if (socket == socket_)
            readMessage();   // what came before the sender closed
        if (socket && socket == socket_)
            finish(true);
    });
    // A failed connection (a socket file left behind by a start that died, or removed
    // meanwhile) is let go once the socket has settled.
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
        if (socket && socket == socket_ && socket->state() == QLocalSocket::UnconnectedState)
            finish(!message_.isEmpty());
    }, Qt::QueuedConnection);
    socket->connectToServer(path_, QIODevice::ReadWrite);
    if (!socket || socket != socket_)
        return;
    if (socket->state() == QLocalSocket::ConnectedState)
        checkSender();
    else if (socket->state() == QLocalSocket::UnconnectedState)
        finish(false);
    // Otherwise the connection completes later, with `connected`.
}

void HandOverReceiver::checkSender()
{
    if (!socket_ || checked_)
        return;
    checked_ = true;
    if (!peerIsThisUser(socket_->socketDescriptor())) {
        finish(false);
        return;
    }
    readMessage();   // what came with the connection
}

void HandOverReceiver::readMessage()
{
    if (!socket_ || !checked_)
        return;
    const qsizetype room = HandOverMessageLimit - message_.size();
    if (room > 0 && socket_->bytesAvailable() > 0) {
        message_ += socket_->read(room);
        idle_.setRemainingTime(SilentSenderMilliseconds);
    }
    if (message_.contains('\0') || message_.size() >= HandOverMessageLimit) {
        socket_->write(&HandOverAcknowledgement, 1);
        socket_->flush();
        finish(true);
    }
}

void HandOverReceiver::finish(bool deliver)
{
    if (!socket_)
        return;
    QLocalSocket *socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->disconnectFromServer();
    socket->deleteLater();
    if (!deliver)
        return;
    quickPolls_ = QuickPolls;
    quickPoll_.start();
    Q_EMIT received(std::exchange(message_, QByteArray()));
}
