#pragma once
// A small HTTP server on 127.0.0.1 for the update checks' tests. It runs in the test's thread:
// the checks' local event loops serve its sockets. Each path answers as scripted (status,
// headers, body; a connection dropped or stalled part-way; no answer at all; or the body a few
// bytes at a time), every request is recorded with its headers, and each connection closes
// after its answer.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

class LocalHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Response {
        enum class Ending { Complete, Drop, Stall, Silent, Trickle };
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        Ending ending = Ending::Complete;
        qsizetype bodyBytesSent = 0;   // for Drop and Stall: how much of the body goes out first;
                                       // for Trickle: how much goes out at each step
        int trickleIntervalMs = 0;     // for Trickle: the time between two steps
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;   // names in lower case
    };

    LocalHttpServer();
    // An https server with this certificate and key.
    explicit LocalHttpServer(const QSslConfiguration &tls);
    ~LocalHttpServer() override;

    bool listening() const { return server_->isListening(); }
    quint16 port() const { return server_->serverPort(); }
    // "http://127.0.0.1:<port><path>" (https for a server with a certificate)
    QString url(const QByteArray &path) const;

    void route(const QByteArray &path, Response response) { routes_[path] = std::move(response); }
    static Response text(const QByteArray &body, int status = 200);
    static Response redirect(const QString &location, int status = 302);
    // Accepts the request and never answers it.
    static Response silent();
    // Sends the body a few bytes at a time.
    static Response trickle(const QByteArray &body, qsizetype bytesPerStep, int intervalMs);

    // Called with each request as it arrives.
    void onRequest(std::function<void(const Request &)> observer) { observer_ = std::move(observer); }
    // Trickled answers whose connection the client closed before the body was sent.
    int abandonedTrickles() const { return abandonedTrickles_; }

    const QList<Request> &requests() const { return requests_; }
    QList<QByteArray> requestedPaths() const;
    // The request for a path, or an empty one.
    Request requestFor(const QByteArray &path) const;

private:
    void start();
    void accept();
    void serve(QTcpSocket *socket);

    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    QMap<QByteArray, Response> routes_;
    QList<Request> requests_;
    std::vector<QTcpSocket *> stalled_;   // kept open until the server goes
    std::function<void(const Request &)> observer_;
    int abandonedTrickles_ = 0;
};
