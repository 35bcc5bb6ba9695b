/*
 * Serves scripted HTTP answers on a loopback port. A constructor picks a plain or TLS listener,
 * and start() binds it to a port the system chooses. Each accepted socket is read by serve(),
 * which parses the request head once, records the Request, tells the observer, and answers
 * according to the route's Ending. Complete answers, and held ones once released, go through
 * sendWhole, which stamps answeredMs. The other endings write part of the answer, keep sockets
 * open, or drive timers and bytesWritten handlers. LocalHttpServerThread builds the same server
 * inside its own thread and destroys it there.
 */
#include "LocalHttpServer.h"

#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <utility>

LocalHttpServer::LocalHttpServer()
    : server_(std::make_unique<QTcpServer>())
{
    start();
}

LocalHttpServer::LocalHttpServer(const QSslConfiguration &tls)
    : tls_(true)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    server_ = std::move(server);
    // start() must come after server_ is set, because it connects to and listens on it.
    start();
}

void LocalHttpServer::start()
{
    clock_.start();
    // This is the signal both QTcpServer and QSslServer emit when nextPendingConnection() has a
    // socket to hand out.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &LocalHttpServer::accept);
    // Port 0 lets the system pick a free port, which port() reads back. A failed listen shows only
    // through listening().
    server_->listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer() = default;

QString LocalHttpServer::url(const QByteArray &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port())
        .arg(QString::fromLatin1(path));
}

LocalHttpServer::Response LocalHttpServer::text(const QByteArray &body, int status)
{
    Response response;
    response.status = status;
    response.body = body;
    return response;
}

LocalHttpServer::Response LocalHttpServer::redirect(const QString &location, int status)
{
    Response response;
    response.status = status;
    response.headers.append(qMakePair(QByteArray("Location"), location.toLatin1()));
    return response;
}

LocalHttpServer::Response LocalHttpServer::silent()
{
    Response response;
    response.ending = Response::Ending::Silent;
    return response;
}

LocalHttpServer::Response LocalHttpServer::trickle(const QByteArray &body, qsizetype bytesPerStep, int intervalMs)
{
    Response response = text(body);
    response.ending = Response::Ending::Trickle;
    response.bodyBytesSent = bytesPerStep;
    response.trickleIntervalMs = intervalMs;
    return response;
}

LocalHttpServer::Response LocalHttpServer::endless()
{
    Response response;
    response.ending = Response::Ending::Endless;
    return response;
}

LocalHttpServer::Response LocalHttpServer::held(Response answer)
{
    answer.ending = Response::Ending::Held;
    return answer;
}

void LocalHttpServer::releaseHeld()
{
    // The list is emptied before sending, so answers held during this loop wait for the next
    // release. The QPointer skips sockets already destroyed.
    for (const HeldAnswer &held : std::exchange(held_, {})) {
        if (held.socket)
            sendWhole(held.socket, held.answer, held.request);
    }
}

QList<QByteArray> LocalHttpServer::requestedPaths() const
{
    QList<QByteArray> paths;
    for (const Request &request : requests_)
        paths.append(request.path);
    return paths;
}

LocalHttpServer::Request LocalHttpServer::requestFor(const QByteArray &path) const
{
    for (const Request &request : requests_)
        if (request.path == path)
            return request;
    return {};
}

void LocalHttpServer::accept()
{
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        // As children of the server, sockets still open are destroyed with it; stalled and silent
        // connections rely on this.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Data that was buffered before readyRead was connected is served now, rather than waiting
        // for more data to arrive.
        if (socket->bytesAvailable() > 0)
            serve(socket);
    }
}

void LocalHttpServer::serve(QTcpSocket *socket)
{
    // The whole head must be there; the tests send small requests.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    const qsizetype end = head.indexOf("\r\n\r\n");
    // "served" makes later data on the same connection, such as a request body, be ignored, so
    // there is one request per connection.
    if (end < 0 || socket->property("served").toBool())
        return;
    socket->setProperty("served", true);

    // Splitting on '\n' leaves each '\r', which trimmed() removes.
    const QList<QByteArray> lines = head.left(end).split('\n');
    Request request;
    request.arrivedMs = clockMs();
    // "GET /feed HTTP/1.1" gives method GET and path /feed; a short line gives empty fields
    // through value().
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // colon > 0 skips lines with no name, and a repeated header keeps its last value.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    requests_.append(request);
    if (observer_)
        observer_(request);

    const Response response = routed(request.path);
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
    // An endless answer has no length, so the client reads until the connection closes.
    if (response.ending != Response::Ending::Endless)
        answer += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // Content-Length still announces the whole body, while the chunked coding ends it early.
    if (response.ending == Response::Ending::EndedEarly)
        answer += "Transfer-Encoding: chunked\r\n";
    answer += "Connection: close\r\n";
    for (const auto &[name, value] : response.headers)
        answer += name + ": " + value + "\r\n";
    answer += "\r\n";
    switch (response.ending) {
    case Response::Ending::Complete:
        // requests_.size() - 1 is the request just appended, so sendWhole stamps answeredMs on
        // that request.
        sendWhole(socket, answer + response.body, requests_.size() - 1);
        break;
    case Response::Ending::Held:
        held_.push_back({socket, answer + response.body, requests_.size() - 1});
        break;
    case Response::Ending::Drop:
        socket->write(answer + response.body.left(response.bodyBytesSent));
        socket->flush();
        // After flush has pushed what it could, abort resets the connection without waiting.
        socket->abort();
        break;
    case Response::Ending::Stall:
        socket->write(answer + response.body.left(response.bodyBytesSent));
        socket->flush();
        // The socket is not written to or closed again, and it stays open until the server is
        // destroyed.
        stalled_.push_back(socket);
        break;
    case Response::Ending::Silent:
        stalled_.push_back(socket);
        break;
    case Response::Ending::EndedEarly: {
        const QByteArray part = response.body.left(response.bodyBytesSent);
        // With a body of "hello" and bodyBytesSent 3, the head announces 5 bytes, then
        // "3\r\nhel\r\n0\r\n\r\n" follows.
        socket->write(answer + QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n0\r\n\r\n");
        socket->disconnectFromHost();
        break;
    }
    case Response::Ending::Endless:
        socket->write(answer);
        sendEndlessly(socket);
        break;
    case Response::Ending::Trickle: {
        socket->write(answer);
        auto *step = new QTimer(socket);
        // The counter is shared by both lambdas and outlives this call. The timer, as a child of
        // the socket, dies with it.
        auto sent = std::make_shared<qsizetype>(0);
        connect(step, &QTimer::timeout, socket, [socket, response, sent] {
            // A 10-byte body in steps of 4 goes out as 4, 4 and 2 bytes, and the connection closes
            // on the third tick, when the count reaches 12.
            socket->write(response.body.mid(*sent, response.bodyBytesSent));
            *sent += response.bodyBytesSent;
            if (*sent >= response.body.size())
                socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, response, sent] {
            // Only a disconnect before the whole body went out counts as abandoned.
            if (*sent < response.body.size())
                ++abandonedTrickles_;
        });
        step->start(response.trickleIntervalMs);
        break;
    }
    }
}

void LocalHttpServer::sendWhole(QTcpSocket *socket, const QByteArray &answer, qsizetype request)
{
    const auto noteWhenGone = [this, socket, request] {
        // A bytesToWrite of zero means the whole answer went to the system, and the check on
        // answeredMs keeps only the first time.
        if (socket->bytesToWrite() == 0 && requests_[request].answeredMs < 0)
            requests_[request].answeredMs = clockMs();
    };
    connect(socket, &QTcpSocket::bytesWritten, this, noteWhenGone);
    socket->write(answer);
    socket->flush();
    // This is also checked directly after flush, in case nothing is left for a later bytesWritten
    // signal.
    noteWhenGone();
    // disconnectFromHost closes only after any pending data has been written.
    socket->disconnectFromHost();
}

// Keeps one block queued: the next goes only when the system took the one before. The system
// takes little more than the client reads: the server's own send buffer is kept small.
void LocalHttpServer::sendEndlessly(QTcpSocket *socket)
{
    static const QByteArray block(16 * 1024, 'e');
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, int(block.size()));
    auto sent = std::make_shared<qint64>(0);
    ++endlessAnswersOpen_;
    // The count drops when the socket is destroyed: by deleteLater after its disconnect, or with
    // the server.
    connect(socket, &QObject::destroyed, this, [this] { --endlessAnswersOpen_; });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, sent](qint64 written) {
        *sent += written;
        endlessBytesSent_ += written;
        // After MaxEndlessBytes (256 MiB) the answer ends. Before that, a block is written only
        // while connected and with nothing left queued.
        if (*sent >= MaxEndlessBytes)
            socket->disconnectFromHost();
        else if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0)
            socket->write(block);
    });
    // This first block starts the chain of bytesWritten signals.
    socket->write(block);
}

LocalHttpServerThread::LocalHttpServerThread(const std::function<void(LocalHttpServer &)> &setUp)
    : context_(std::make_unique<QObject>())
{
    // The context lives in the new thread, so the calls given to invokeMethod run there.
    context_->moveToThread(&thread_);
    thread_.start();
    // The blocking call keeps the constructor waiting, so the reference to setUp stays valid and
    // origin_ is set before the constructor returns.
    QMetaObject::invokeMethod(
        context_.get(),
        [this, &setUp] {
            server_ = std::make_unique<LocalHttpServer>();
            setUp(*server_);
            // An empty path gives the bare origin.
            origin_ = server_->url("");
        },
        Qt::BlockingQueuedConnection);
}

LocalHttpServerThread::~LocalHttpServerThread()
{
    // The server and its sockets go in their own thread.
    QMetaObject::invokeMethod(context_.get(), [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
    // The thread stops only after the server is gone, and wait() joins it before context_ and
    // thread_ are destroyed.
    thread_.quit();
    thread_.wait();
}
