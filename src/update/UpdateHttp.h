#pragma once
// The update checks' HTTP GET: synchronous for its caller, over the main window's network
// manager. While a request runs, the window's event loop keeps running. The user works on only
// while a request nobody asked for waits and the caller allows it (a check that runs by itself at
// start-up); otherwise the user waits as for a device command (device/ModalWait.h): input to the
// windows is shut out and dropped, and a close or a quit asked meanwhile is carried out once the
// request has ended.
// Every request is bounded: a body above its cap is refused and nothing of it is kept, and
// little more than the cap is ever read from the connection. A body shorter than the length its
// answer announced is a failure, however the connection ended. A request made without the user
// asking (an info file, release notes, a test package) ends after its whole time-out; a download
// the user asked for ends after the idle time-out without data, and also when it averages below
// the slowest rate over a rate window, so no server holds the program for ever. The limits
// measure the server: they count from a request to its reply's end, and the whole time-out adds
// up its hops. A reply that ended in time keeps its outcome however long the caller is held
// before it looks (by a device command the user started meanwhile, whose wait runs inside the
// request's own).
// Redirects are followed by this helper itself (at most ten, never from https to http), and the
// server's user name and password go only to the origin (scheme, host and port) of the address
// they were set for.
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
    static constexpr std::chrono::milliseconds DefaultRateWindow{30000};
    static constexpr qint64 DefaultSlowestRate = 1024;   // bytes per second
    static constexpr int MaxRedirects = 10;

    // Whether the user asked for the request: only then may it last as long as data keeps coming.
    enum class Asked { No, Yes };
    // Why the last request failed.
    enum class Failure { None, Address, Network, Status, TooLarge, TimedOut, TooSlow, Storage };

    explicit UpdateHttp(QNetworkAccessManager *manager);

    void setUserAgent(const QString &userAgent) { userAgent_ = userAgent; }
    const QString &userAgent() const { return userAgent_; }
    // The credentials go only to the origin of this address; empty ones are not sent at all.
    void setCredentials(const QString &userName, const QString &password, const QString &configuredAddress);
    // Tests shorten the limits.
    void setTimeouts(std::chrono::milliseconds whole, std::chrono::milliseconds idle);
    void setSlowestRate(std::chrono::milliseconds window, qint64 bytesPerSecond);
    // Whether the user may work in the window while a request nobody asked for waits.
    void setUserInputAllowed(bool allowed) { userInputAllowed_ = allowed; }
    bool userInputAllowed() const { return userInputAllowed_; }

    // A text (an info file, release notes) of at most cap bytes, read within the whole
    // time-out; none after any failure (network, HTTP status, cap, time-out).
    std::optional<QByteArray> get(const QString &address, qint64 cap);
    // Downloads into the file through a temporary name that becomes the file only when the body
    // arrived complete; after any failure the file is as it was before. A download nobody asked
    // for has the whole time-out; one the user asked for the idle time-out and the slowest rate.
    bool download(const QString &address, const QString &fileName, qint64 cap, Asked asked);

    // True when the last request was answered over https at every hop.
    bool lastOverHttps() const { return lastOverHttps_; }
    Failure lastFailure() const { return lastFailure_; }

private:
    using Sink = std::function<bool(const QByteArray &chunk)>;
    bool run(const QString &address, qint64 cap, Asked asked, const Sink &sink);

    QNetworkAccessManager *manager_;
    QString userAgent_ = QStringLiteral("Halvoscope");
    QByteArray authorization_;   // "Basic ..." or empty
    QUrl credentialOrigin_;
    std::chrono::milliseconds wholeTimeout_ = DefaultTimeout;
    std::chrono::milliseconds idleTimeout_ = DefaultTimeout;
    std::chrono::milliseconds rateWindow_ = DefaultRateWindow;
    qint64 slowestRate_ = DefaultSlowestRate;
    bool userInputAllowed_ = false;
    bool lastOverHttps_ = false;
    Failure lastFailure_ = Failure::None;
};
