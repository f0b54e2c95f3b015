/*
 * Sends GET and POST requests through one shared network manager and sorts their replies into
 * outcomes. Each new reply is tagged with its owner's address and given two timers, whose expiry
 * marks the reply before aborting it. That mark lets outcomeOf tell a time-out from an abort made
 * by abortFor or the destructor. The tags and timers belong to the reply and go with it.
 */
#include "web/webclient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Which object started a reply, and whether a time-out aborted it: Qt reports every
// abort as OperationCanceledError.
constexpr auto ownerProperty = "cvxOwner";
constexpr auto timedOut = "cvxTimedOut";

} // namespace

WebClient::WebClient(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
}

WebClient::~WebClient()
{
    // A coroutine awaiting a reply that is deleted never resumes: finish them first.
    const auto replies = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (reply->isRunning())
            reply->abort();
    }
}

QNetworkRequest WebClient::_request(const QUrl &url, const Options &options)
{
    QNetworkRequest request(url);
    if (options.noLessSafeRedirects)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (options.jsonContentType)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

void WebClient::_own(QNetworkReply *reply, const QObject *owner)
{
    // The address is stored as a number and only compared, never dereferenced, so the owner may
    // already be gone when it is read.
    reply->setProperty(ownerProperty, QVariant::fromValue(reinterpret_cast<quintptr>(owner)));
}

void WebClient::_watch(QNetworkReply *reply, const Timeouts &timeouts)
{
    // One single-shot timer per reply, restarted by progress: nothing runs while idle.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    const auto receive = timeouts.receive;
    // The first wait lasts timeouts.connect; from the first sign of progress on, each further wait
    // lasts timeouts.receive.
    const auto progressed = [timer, receive] { timer->start(receive); };
    connect(reply, &QNetworkReply::metaDataChanged, timer, progressed);
    connect(reply, &QNetworkReply::readyRead, timer, progressed);
    connect(reply, &QNetworkReply::uploadProgress, timer, progressed);
    connect(reply, &QNetworkReply::redirected, timer, progressed);
    const auto expire = [reply] {
        // A reply that has already finished must not be marked, or its real result would be read
        // as a time-out.
        if (!reply->isRunning())
            return;
        // Set before the abort, because abort() emits finished at once and a handler calling
        // outcomeOf there would otherwise see a cancellation.
        reply->setProperty(timedOut, true);
        reply->abort();
    };
    connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    connect(timer, &QTimer::timeout, reply, expire);
    timer->start(timeouts.connect);

    // Progress never restarts this one, so it also ends a reply that trickles in just fast enough
    // to keep the other timer going.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    connect(deadline, &QTimer::timeout, reply, expire);
    deadline->start(timeouts.total);
}

QNetworkReply *WebClient::get(const QUrl &url, const Options &options, const QObject *owner)
{
    QNetworkReply *reply = m_network->get(_request(url, options));
    _own(reply, owner);
    _watch(reply, options.timeouts);
    return reply;
}

QNetworkReply *WebClient::post(const QUrl &url, const QByteArray &body, const Options &options, const QObject *owner)
{
    QNetworkReply *reply = m_network->post(_request(url, options), body);
    _own(reply, owner);
    _watch(reply, options.timeouts);
    return reply;
}

void WebClient::abortFor(const QObject *owner)
{
    const auto replies = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        // A null owner is stored as 0, so abortFor(nullptr) matches the replies started without an
        // owner.
        if (reply->property(ownerProperty).value<quintptr>() != reinterpret_cast<quintptr>(owner))
            continue;
        if (reply->isRunning())
            reply->abort();
    }
}

bool WebClient::isTransportError(int error)
{
    // The range also takes in TimeoutError and OperationCanceledError, so outcomeOf has to test
    // for those two first. UnknownNetworkError lies outside it and needs its own test.
    return (error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::BackgroundRequestNotAllowedError)
           || error == QNetworkReply::UnknownNetworkError;
}

WebClient::Outcome WebClient::outcomeOf(const QNetworkReply &reply)
{
    if (reply.property(timedOut).toBool() || reply.error() == QNetworkReply::TimeoutError)
        return Outcome::Timeout;
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::OperationCanceledError)
        return Outcome::Cancelled;
    // A connection that stalls or drops after its status is no answer either.
    if (isTransportError(error))
        return Outcome::Network;
    // An HTTP error still counts as an answer: a 404 sets ContentNotFoundError, which is no
    // transport error, and has a status.
    if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return Outcome::Answered;
    return error == QNetworkReply::NoError ? Outcome::NoAnswer : Outcome::Network;
}
