#pragma once
// The update checks' HTTP GET: synchronous for its caller, over the main window's network
// manager. While a request runs, a local event loop handles everything but user input, so the
// window stays painted and the user cannot start anything. Every request is bounded: a body
// above its cap is refused and nothing of it is kept; a text request ends after the whole
// time-out, a download after the idle time-out without data. Redirects are followed by this
// helper itself (at most ten, never from https to http), and the server's user name and
// password go only to the origin (scheme, host and port) of the address they were set for.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

class UpdateHttp
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{15000};
    static constexpr int MaxRedirects = 10;

    explicit UpdateHttp(QNetworkAccessManager *manager);

    void setUserAgent(const QString &userAgent) { userAgent_ = userAgent; }
    const QString &userAgent() const { return userAgent_; }
    // The credentials go only to the origin of this address; empty ones are not sent at all.
    void setCredentials(const QString &userName, const QString &password, const QString &configuredAddress);
    // Tests shorten the time-outs.
    void setTimeouts(std::chrono::milliseconds whole, std::chrono::milliseconds idle);

    // A text (an info file, release notes) of at most cap bytes, read within the whole
    // time-out; none after any failure (network, HTTP status, cap, time-out).
    std::optional<QByteArray> get(const QString &address, qint64 cap);
    // Downloads into the file through a temporary name that becomes the file only when the body
    // arrived complete; after any failure the file is as it was before. Data must keep coming
    // within the idle time-out.
    bool download(const QString &address, const QString &fileName, qint64 cap);

    // True when the last request was answered over https at every hop.
    bool lastOverHttps() const { return lastOverHttps_; }

private:
    enum class Deadline { Whole, Idle };
    using Sink = std::function<bool(const QByteArray &chunk)>;
    bool run(const QString &address, qint64 cap, Deadline deadline, const Sink &sink);

    QNetworkAccessManager *manager_;
    QString userAgent_ = QStringLiteral("Halvoscope");
    QByteArray authorization_;   // "Basic ..." or empty
    QUrl credentialOrigin_;
    std::chrono::milliseconds wholeTimeout_ = DefaultTimeout;
    std::chrono::milliseconds idleTimeout_ = DefaultTimeout;
    bool lastOverHttps_ = false;
};
