/*
 * Requests a legal document over HTTP and turns the finished reply into a LegalDocument or a typed
 * LegalDocumentError. The coroutine suspends until the reply is done, then a static function
 * checks the transport outcome, the status and the body, in that order, before the fields are
 * read. Destroying the service aborts its requests, so the code after the await uses no members.
 */
#include "web/legaldocumentservice.h"

#include "web/siteconfig.h"
#include "web/jsontext.h"
#include "web/webclient.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>

namespace {

Q_LOGGING_CATEGORY(lcLegal, "corvantix.web.legal")


} // namespace

LegalDocument LegalDocument::fromJson(const QJsonObject &json)
{
    LegalDocument doc;
    if (auto title = JsonText::of(json, QStringLiteral("title")))
        doc.title = *title;
    doc.contentHtml = JsonText::of(json, QStringLiteral("content_html")).value_or(QString());
    doc.webUrl = JsonText::of(json, QStringLiteral("web_url")).value_or(QString());
    if (const auto updated = JsonText::of(json, QStringLiteral("last_updated"))) {
        // A date that cannot be parsed leaves lastUpdated empty and does not fail the document.
        const QDateTime when = QDateTime::fromString(updated->trimmed(), Qt::ISODateWithMs);
        if (when.isValid())
            doc.lastUpdated = when;
    }
    return doc;
}

// The text is stored as UTF-8, which message() relies on when it converts what() back.
LegalDocumentError::LegalDocumentError(Kind kind, const QString &message, int status)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_status(status)
{
}

// A client created here is a child of the service, so it is still alive when the destructor body
// uses it.
LegalDocumentService::LegalDocumentService(WebClient *web, QObject *parent)
    : QObject(parent)
    , m_web(web ? web : new WebClient(this))
{
}

LegalDocumentService::~LegalDocumentService()
{
    // A coroutine awaiting a reply that is deleted never resumes: finish them first.
    m_web->abortFor(this);
}

QCoro::Task<LegalDocument> LegalDocumentService::fetchDocument(QString type)
{
    WebClient::Options options;
    options.timeouts = m_timeouts;
    // Passing this as the owner ties the request to the abortFor call in the destructor.
    QNetworkReply *reply = m_web->get(QUrl(SiteConfig::legalDocumentApiUrl(type)), options, this);
    // The guard also releases the reply when _documentFromReply throws.
    const auto release = qScopeGuard([reply] { reply->deleteLater(); });
    co_await reply;
    // Only locals from here: the service may be in its destructor.
    co_return _documentFromReply(*reply);
}

LegalDocument LegalDocumentService::_documentFromReply(QNetworkReply &reply)
{
    using Kind = LegalDocumentError::Kind;
    switch (WebClient::outcomeOf(reply)) {
    case WebClient::Outcome::Answered:
        break;
    case WebClient::Outcome::NoAnswer:
        throw LegalDocumentError(Kind::InvalidContent, QString::fromLatin1(invalidContentMessage));
    case WebClient::Outcome::Cancelled:
        throw LegalDocumentError(Kind::Cancelled, QStringLiteral("Request cancelled"));
    case WebClient::Outcome::Timeout:
        qCWarning(lcLegal) << "Legal document request timed out";
        throw LegalDocumentError(Kind::Timeout, QStringLiteral("Request timed out"));
    case WebClient::Outcome::Network:
        qCWarning(lcLegal) << "Legal document request failed:" << reply.errorString();
        throw LegalDocumentError(Kind::Network, reply.errorString());
    }

    // A missing status attribute reads as 0, which the check for 200 below turns into
    // InvalidContent.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        qCWarning(lcLegal) << "Legal document request failed with status" << status;
        throw LegalDocumentError(Kind::HttpStatus, QStringLiteral("HTTP status %1").arg(status), status);
    }
    QJsonParseError parseError{};
    const QJsonDocument json = QJsonDocument::fromJson(reply.readAll(), &parseError);
    // Statuses below 400 other than 200 are refused even with a valid JSON body, and so is a
    // top-level array.
    if (status != 200 || parseError.error != QJsonParseError::NoError || !json.isObject()) {
        qCWarning(lcLegal) << "Legal document answer unusable, status" << status;
        throw LegalDocumentError(Kind::InvalidContent, QString::fromLatin1(invalidContentMessage), status);
    }
    return LegalDocument::fromJson(json.object());
}
