#include "update/UpdateHttp.h"

#include "platform/SafeSave.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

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

struct HopOutcome {
    enum Kind { Failed, Done, Redirect } kind = Failed;
    QUrl location;
};

// One request without redirects: the body goes to the sink unless the answer is a redirect.
HopOutcome exchange(QNetworkAccessManager &manager, const QNetworkRequest &request, qint64 cap,
                    std::chrono::milliseconds timeout, bool restartOnData, const std::function<bool(const QByteArray &)> &sink)
{
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool failed = false;
    bool redirect = false;
    bool headersSeen = false;
    qint64 received = 0;

    // Aborted from the event loop: a reply that is reporting its own error must not be
    // aborted from inside that report.
    const auto fail = [&] {
        failed = true;
        QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
    };
    const auto checkHeaders = [&] {
        if (headersSeen || failed)
            return;
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusValue.isValid())
            return;
        headersSeen = true;
        const int status = statusValue.toInt();
        redirect = isRedirect(status);
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (!redirect && (status < 200 || status > 299 || announced > cap))
            fail();
    };
    const auto take = [&] {
        checkHeaders();
        if (failed)
            return;
        const QByteArray chunk = reply->readAll();
        if (redirect || chunk.isEmpty())
            return;
        received += chunk.size();
        if (received > cap || !sink(chunk)) {
            fail();
            return;
        }
        if (restartOnData)
            timer.start(timeout);
    };

    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, checkHeaders);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, fail);
    timer.start(timeout);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    take();   // whatever arrived with the end of the reply

    if (failed || !headersSeen)
        return {};
    if (redirect) {
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        return {HopOutcome::Redirect, location};
    }
    if (reply->error() != QNetworkReply::NoError)
        return {};
    return {HopOutcome::Done, {}};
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

std::optional<QByteArray> UpdateHttp::get(const QString &address, qint64 cap)
{
    QByteArray body;
    const bool ok = run(address, cap, Deadline::Whole, [&body](const QByteArray &chunk) {
        body += chunk;
        return true;
    });
    if (!ok)
        return std::nullopt;
    return body;
}

bool UpdateHttp::download(const QString &address, const QString &fileName, qint64 cap)
{
    bool complete = false;
    const SaveFileStatus status = saveFileSafely(fileName, [&](QIODevice &file) {
        qint64 written = 0;
        const bool fetched = run(address, cap, Deadline::Idle, [&](const QByteArray &chunk) {
            written += chunk.size();
            return file.write(chunk) == chunk.size();
        });
        // An empty body is nothing to keep.
        complete = fetched && written > 0;
        return complete;
    });
    return complete && status == SaveFileStatus::Ok;
}

bool UpdateHttp::run(const QString &address, qint64 cap, Deadline deadline, const Sink &sink)
{
    lastOverHttps_ = false;
    if (manager_ == nullptr)
        return false;
    QUrl url = withoutUserInfo(QUrl(address, QUrl::StrictMode));
    if (!fetchable(url))
        return false;
    bool everyHopHttps = url.scheme() == Https;
    const QDeadlineTimer whole(wholeTimeout_);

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
        if (!authorization_.isEmpty() && sameOrigin(url, credentialOrigin_))
            request.setRawHeader("Authorization", authorization_);

        std::chrono::milliseconds timeout = idleTimeout_;
        if (deadline == Deadline::Whole) {
            timeout = std::chrono::milliseconds(whole.remainingTime());
            if (timeout.count() <= 0)
                return false;
        }
        const HopOutcome outcome = exchange(*manager_, request, cap, timeout, deadline == Deadline::Idle, sink);
        if (outcome.kind == HopOutcome::Done) {
            lastOverHttps_ = everyHopHttps;
            return true;
        }
        if (outcome.kind != HopOutcome::Redirect)
            return false;
        const QUrl next = withoutUserInfo(url.resolved(outcome.location));
        if (!fetchable(next) || (url.scheme() == Https && next.scheme() != Https))
            return false;
        everyHopHttps = everyHopHttps && next.scheme() == Https;
        url = next;
    }
    return false;
}
