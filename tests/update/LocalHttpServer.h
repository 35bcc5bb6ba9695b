#pragma once
// A small HTTP server on 127.0.0.1 for the update checks' tests. It runs in the test's thread:
// the checks' local event loops serve its sockets. Each path answers as scripted (status,
// headers, body; or a connection dropped or stalled part-way), every request is recorded with
// its headers, and each connection closes after its answer.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include <memory>
#include <vector>

class QTcpSocket;

class LocalHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Response {
        enum class Ending { Complete, Drop, Stall };
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        Ending ending = Ending::Complete;
        qsizetype bodyBytesSent = 0;   // for Drop and Stall: how much of the body goes out first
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
};
