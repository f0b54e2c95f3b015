/*
 * Starts GET and POST requests on one shared network manager and sorts finished replies by how
 * they ended. Each reply carries its state in two dynamic properties: the owner is set as soon as
 * the request has started, the abort mark just before abortFor or the destructor aborts it.
 * outcomeOf reads that mark to tell a cancelled reply from a timed-out one.
 */
#include "web/webclient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Which object started a reply, and whether that owner aborted it: Qt reports an
// abort and a transfer time-out both as OperationCanceledError.
constexpr auto ownerProperty = "cvxOwner";
constexpr auto abortedByOwner = "cvxAbortedByOwner";

} // namespace

WebClient::WebClient(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
}

WebClient::~WebClient()
{
    // A coroutine awaiting a reply that is deleted never resumes: finish them first.
    const auto replies = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (reply->isRunning()) {
            // Marked before abort(), which emits finished() from inside the call: a handler that
            // asks outcomeOf at once must already see the mark.
            reply->setProperty(abortedByOwner, true);
            reply->abort();
        }
    }
}

QNetworkRequest WebClient::_request(const QUrl &url, const Options &options)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(options.timeout.count()));
    if (options.noLessSafeRedirects)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (options.jsonContentType)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

void WebClient::_own(QNetworkReply *reply, const QObject *owner)
{
    // The address is kept as a plain number, only compared in abortFor and never dereferenced.
    reply->setProperty(ownerProperty, QVariant::fromValue(reinterpret_cast<quintptr>(owner)));
}

QNetworkReply *WebClient::get(const QUrl &url, const Options &options, const QObject *owner)
{
    QNetworkReply *reply = m_network->get(_request(url, options));
    _own(reply, owner);
    return reply;
}

QNetworkReply *WebClient::post(const QUrl &url, const QByteArray &body, const Options &options, const QObject *owner)
{
    QNetworkReply *reply = m_network->post(_request(url, options), body);
    _own(reply, owner);
    return reply;
}

void WebClient::abortFor(const QObject *owner)
{
    // A list taken beforehand, so handlers run by abort() can change the manager's children
    // without disturbing the loop.
    const auto replies = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (reply->property(ownerProperty).value<quintptr>() != reinterpret_cast<quintptr>(owner))
            continue;
        if (reply->isRunning()) {
            reply->setProperty(abortedByOwner, true);
            reply->abort();
        }
    }
}

WebClient::Outcome WebClient::outcomeOf(const QNetworkReply &reply)
{
    // A status wins over any error: a 404 sets error() too, yet counts as Answered, as does a
    // reply cut off after its headers arrived.
    if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return Outcome::Answered;
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return Outcome::NoAnswer;
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        return reply.property(abortedByOwner).toBool() ? Outcome::Cancelled : Outcome::Timeout;
    return Outcome::Network;
}
