#pragma once
// A small HTTP server on 127.0.0.1 for the update checks' tests. It runs in the test's thread:
// the checks' local event loops serve its sockets (LocalHttpServerThread runs one in a thread of
// its own). Each path answers as scripted (status, headers, body; a connection dropped or
// stalled part-way; a body ended in good order before its announced length; no answer at all;
// the body a few bytes at a time; a body without end; or an answer held back until the test lets
// it go), every request is recorded with its headers and with when it arrived and when its whole
// answer went out, and each connection closes after its answer.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

class LocalHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Response {
        // EndedEarly: bodyBytesSent of the body, then the body's end in chunked transfer coding,
        // which the client follows, while Content-Length still announces the whole body: the
        // transfer itself ends without an error. Endless: no Content-Length and data for as long
        // as the client reads (bounded by MaxEndlessBytes).
        // Held: the whole answer goes out when releaseHeld() is called.
        enum class Ending { Complete, Drop, Stall, Silent, Trickle, EndedEarly, Endless, Held };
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
        // On the server's clock (clockMs()): when the request had arrived, and when the whole of
        // a complete or held answer had gone to the connection (-1: not yet, or another ending).
        qint64 arrivedMs = -1;
        qint64 answeredMs = -1;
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
    static Response endless();
    // The answer, held back until releaseHeld().
    static Response held(Response answer);
    // An endless answer stops by itself after this much.
    static constexpr qint64 MaxEndlessBytes = 256LL * 1024 * 1024;

    // The response scripted for a path (the 404 answer when none is).
    Response routed(const QByteArray &path) const { return routes_.value(path, text("not here", 404)); }

    // Sends the answers held back so far.
    void releaseHeld();
    // Milliseconds since the server started: the clock of the requests' times.
    qint64 clockMs() const { return clock_.elapsed(); }

    // Called with each request as it arrives.
    void onRequest(std::function<void(const Request &)> observer) { observer_ = std::move(observer); }
    // Trickled answers whose connection the client closed before the body was sent.
    int abandonedTrickles() const { return abandonedTrickles_; }
    // The bytes of endless answers (head and body) that the system took from this server: what
    // the client read, or what the sockets' buffers hold. Both may be read from any thread.
    qint64 endlessBytesSent() const { return endlessBytesSent_; }
    // Endless answers still being sent.
    int endlessAnswersOpen() const { return endlessAnswersOpen_; }

    const QList<Request> &requests() const { return requests_; }
    QList<QByteArray> requestedPaths() const;
    // The request for a path, or an empty one.
    Request requestFor(const QByteArray &path) const;

private:
    void start();
    void accept();
    void serve(QTcpSocket *socket);
    void sendEndlessly(QTcpSocket *socket);
    // Writes a whole answer and closes the connection once it has gone out, noting when it had.
    void sendWhole(QTcpSocket *socket, const QByteArray &answer, qsizetype request);

    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    QMap<QByteArray, Response> routes_;
    QList<Request> requests_;
    std::vector<QTcpSocket *> stalled_;   // kept open until the server goes
    struct HeldAnswer {
        QPointer<QTcpSocket> socket;
        QByteArray answer;
        qsizetype request = -1;
    };
    std::vector<HeldAnswer> held_;
    QElapsedTimer clock_;
    std::function<void(const Request &)> observer_;
    int abandonedTrickles_ = 0;
    std::atomic<qint64> endlessBytesSent_{0};
    std::atomic<int> endlessAnswersOpen_{0};
};

// A server in a thread of its own, as one on another machine: it goes on sending while the
// client's thread is busy. It is set up in that thread by the function given.
class LocalHttpServerThread
{
public:
    explicit LocalHttpServerThread(const std::function<void(LocalHttpServer &)> &setUp);
    ~LocalHttpServerThread();
    LocalHttpServerThread(const LocalHttpServerThread &) = delete;
    LocalHttpServerThread &operator=(const LocalHttpServerThread &) = delete;

    QString url(const QByteArray &path) const { return origin_ + QString::fromLatin1(path); }
    const LocalHttpServer &server() const { return *server_; }

private:
    QThread thread_;
    std::unique_ptr<QObject> context_;   // lives in the thread: calls run there
    std::unique_ptr<LocalHttpServer> server_;
    QString origin_;   // "http://127.0.0.1:<port>"
};
