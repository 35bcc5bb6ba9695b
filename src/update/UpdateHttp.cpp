#include "update/UpdateHttp.h"

#include "device/ModalWait.h"
#include "platform/SafeSave.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

const QString Http = QStringLiteral("http");
const QString Https = QStringLiteral("https");

// Names in the reserved domain "invalid" never resolve; the built-in server address is one.
bool fetchable(const QUrl &url)
{
    const QString host = url.host().toLower();
    return url.isValid() && (url.scheme() == Http || url.scheme() == Https) && !host.isEmpty()
        && host != QLatin1String("invalid") && !host.endsWith(QLatin1String(".invalid"));
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme() == Https ? 443 : 80);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return fetchable(a) && fetchable(b) && a.scheme() == b.scheme()
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Addresses from the server never carry user names or passwords of their own.
QUrl withoutUserInfo(QUrl url)
{
    url.setUserInfo(QString());
    url.setFragment(QString());
    return url;
}

using Failure = UpdateHttp::Failure;

// What a reply may hold unread at a time. A text is read whole into memory anyway, so its buffer
// is its cap and one byte more (enough to tell that a body is too large); a download streams to
// its file as data arrives, so a chunk will do.
constexpr qint64 DownloadReadChunk = 1024 * 1024;

qint64 readBufferFor(qint64 cap)
{
    return std::min(cap + 1, DownloadReadChunk);
}

struct HopOutcome {
    enum Kind { Failed, Done, Redirect } kind = Failed;
    Failure failure = Failure::Network;
    QUrl location;
    // From the request to the end of its reply: the time the server took, whenever the caller
    // got round to the outcome.
    std::chrono::milliseconds took{0};
};

// How long one request may wait, and whether the user may work in the window meanwhile.
struct HopLimits {
    std::chrono::milliseconds timeout{0};
    bool restartOnData = false;         // an idle time-out rather than a whole one
    std::chrono::milliseconds rateWindow{0};   // zero: no slowest rate
    qint64 slowestRate = 0;            // bytes per second, averaged over the window
    bool userInputAllowed = false;     // else the user waits as for a device command
};

// One request without redirects: the body goes to the sink unless the answer is a redirect.
HopOutcome exchange(QNetworkAccessManager &manager, const QNetworkRequest &request, qint64 cap, const HopLimits &limits,
                    const std::function<bool(const QByteArray &)> &sink)
{
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // Without a bound, the network thread reads all it can while this thread has yet to look:
    // an endless body would fill memory long before the cap is checked.
    reply->setReadBufferSize(readBufferFor(cap));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QTimer rateCheck;
    Failure failure = Failure::None;
    bool redirect = false;
    bool headersSeen = false;
    bool ended = false;
    std::chrono::milliseconds took{0};
    qint64 received = 0;
    qint64 receivedAtLastCheck = 0;

    // Aborted from the event loop: a reply that is reporting its own error must not be
    // aborted from inside that report. The first reason is the one reported.
    const auto fail = [&](Failure why) {
        if (failure != Failure::None)
            return;
        failure = why;
        QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
    };
    const auto checkHeaders = [&] {
        if (headersSeen || failure != Failure::None)
            return;
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusValue.isValid())
            return;
        headersSeen = true;
        const int status = statusValue.toInt();
        redirect = isRedirect(status);
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (redirect)
            return;
        if (status < 200 || status > 299)
            fail(Failure::Status);
        else if (announced > cap)
            fail(Failure::TooLarge);
    };
    const auto take = [&] {
        checkHeaders();
        if (failure != Failure::None)
            return;
        const QByteArray chunk = reply->readAll();
        if (redirect || chunk.isEmpty())
            return;
        received += chunk.size();
        if (received > cap) {
            fail(Failure::TooLarge);
            return;
        }
        if (!sink(chunk)) {
            fail(Failure::Storage);
            return;
        }
        if (limits.restartOnData && !ended)
            timer.start(limits.timeout);
    };
    // The outcome follows what arrived by the reply's end. Whatever runs its own wait inside this
    // one (a device command the user started meanwhile) may keep this wait from returning long
    // after that: the limits stop counting as the reply ends, not as the wait returns.
    const auto end = [&] {
        if (ended)
            return;
        ended = true;
        took = std::chrono::milliseconds(sinceRequest.elapsed());
        timer.stop();
        rateCheck.stop();
    };

    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, checkHeaders);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, [&] {
        end();
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { fail(Failure::TimedOut); });
    // A server that sends a byte now and then never lets the idle time-out run out: what
    // arrived in each window must reach the slowest rate.
    QObject::connect(&rateCheck, &QTimer::timeout, &loop, [&] {
        if ((received - receivedAtLastCheck) * 1000 < limits.slowestRate * limits.rateWindow.count())
            fail(Failure::TooSlow);
        receivedAtLastCheck = received;
    });
    timer.start(limits.timeout);
    if (limits.rateWindow.count() > 0)
        rateCheck.start(limits.rateWindow);
    if (!reply->isFinished() && limits.userInputAllowed) {
        loop.exec();
    } else if (!reply->isFinished()) {
        // Input to the windows is shut out and dropped; a close or a quit asked meanwhile is
        // carried out once the request has ended. The time-outs end the wait at the latest.
        const ModalWait wait;
        wait.until([&reply] { return reply->isFinished(); });
    }
    // The loop also ends when the program quits while the request waits: the reply is then
    // still running and counts as failed.
    const bool finished = reply->isFinished();
    end();
    if (!finished)
        fail(Failure::Network);
    take();   // whatever arrived with the end of the reply

    const auto outcome = [took](HopOutcome::Kind kind, Failure why, const QUrl &location = {}) {
        return HopOutcome{kind, why, location, took};
    };
    if (failure != Failure::None)
        return outcome(HopOutcome::Failed, failure);
    if (!headersSeen)
        return outcome(HopOutcome::Failed, Failure::Network);
    if (redirect)
        return outcome(HopOutcome::Redirect, Failure::None,
                       reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    if (reply->error() != QNetworkReply::NoError)
        return outcome(HopOutcome::Failed, Failure::Network);
    // A connection that ends part-way can pass for the end of the body; the announced length
    // tells the two apart.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() != received)
        return outcome(HopOutcome::Failed, Failure::Network);
    return outcome(HopOutcome::Done, Failure::None);
}

} // namespace

UpdateHttp::UpdateHttp(QNetworkAccessManager *manager)
    : manager_(manager)
{
}

void UpdateHttp::setCredentials(const QString &userName, const QString &password, const QString &configuredAddress)
{
    authorization_.clear();
    credentialOrigin_ = QUrl(configuredAddress, QUrl::StrictMode);
    if (!userName.isEmpty() || !password.isEmpty())
        authorization_ = "Basic " + (userName + QLatin1Char(':') + password).toUtf8().toBase64();
}

void UpdateHttp::setTimeouts(std::chrono::milliseconds whole, std::chrono::milliseconds idle)
{
    wholeTimeout_ = whole;
    idleTimeout_ = idle;
}

void UpdateHttp::setSlowestRate(std::chrono::milliseconds window, qint64 bytesPerSecond)
{
    rateWindow_ = window;
    slowestRate_ = bytesPerSecond;
}

std::optional<QByteArray> UpdateHttp::get(const QString &address, qint64 cap)
{
    QByteArray body;
    const bool ok = run(address, cap, Asked::No, [&body](const QByteArray &chunk) {
        body += chunk;
        return true;
    });
    if (!ok)
        return std::nullopt;
    return body;
}

bool UpdateHttp::download(const QString &address, const QString &fileName, qint64 cap, Asked asked)
{
    bool complete = false;
    const SaveFileStatus status = saveFileSafely(fileName, [&](QIODevice &file) {
        qint64 written = 0;
        const bool fetched = run(address, cap, asked, [&](const QByteArray &chunk) {
            written += chunk.size();
            return file.write(chunk) == chunk.size();
        });
        // An empty body is nothing to keep.
        complete = fetched && written > 0;
        return complete;
    });
    // A file that cannot be made fails before anything is fetched.
    if (status != SaveFileStatus::Ok && (complete || status == SaveFileStatus::CannotCreate))
        lastFailure_ = Failure::Storage;
    return complete && status == SaveFileStatus::Ok;
}

bool UpdateHttp::run(const QString &address, qint64 cap, Asked asked, const Sink &sink)
{
    lastOverHttps_ = false;
    lastFailure_ = Failure::Address;
    if (manager_ == nullptr)
        return false;
    QUrl url = withoutUserInfo(QUrl(address, QUrl::StrictMode));
    if (!fetchable(url))
        return false;
    bool everyHopHttps = url.scheme() == Https;
    // What the hops took from their requests to their replies' ends. A redirect answered in
    // time is followed with the rest of the whole time-out, however long the caller was kept
    // from following it (by a wait that ran inside this request's).
    std::chrono::milliseconds spent{0};

    for (int hop = 0; hop <= MaxRedirects; ++hop) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
        request.setRawHeader("Accept", "text/html, */*");
        // Uncompressed, so that the announced length is that of what arrives.
        request.setRawHeader("Accept-Encoding", "identity");
        if (!authorization_.isEmpty() && sameOrigin(url, credentialOrigin_))
            request.setRawHeader("Authorization", authorization_);

        HopLimits limits;
        // A download the user asked for runs under the waiting window: the user waits for it.
        limits.userInputAllowed = userInputAllowed_ && asked == Asked::No;
        if (asked == Asked::Yes) {
            limits.timeout = idleTimeout_;
            limits.restartOnData = true;
            limits.rateWindow = rateWindow_;
            limits.slowestRate = slowestRate_;
        } else {
            // The whole time-out covers every hop of the request.
            limits.timeout = wholeTimeout_ - spent;
            if (limits.timeout.count() <= 0) {
                lastFailure_ = Failure::TimedOut;
                return false;
            }
        }
        const HopOutcome outcome = exchange(*manager_, request, cap, limits, sink);
        spent += outcome.took;
        if (outcome.kind == HopOutcome::Done) {
            lastOverHttps_ = everyHopHttps;
            lastFailure_ = Failure::None;
            return true;
        }
        if (outcome.kind != HopOutcome::Redirect) {
            lastFailure_ = outcome.failure;
            return false;
        }
        const QUrl next = withoutUserInfo(url.resolved(outcome.location));
        if (!fetchable(next) || (url.scheme() == Https && next.scheme() != Https)) {
            lastFailure_ = Failure::Address;
            return false;
        }
        everyHopHttps = everyHopHttps && next.scheme() == Https;
        url = next;
    }
    lastFailure_ = Failure::Address;
    return false;
}
