#pragma once

#include "web/webclient.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

class QByteArray;
class QJsonObject;
class QNetworkReply;

// One legal document as the web site serves it:
// {"type": "terms", "title": "Terms of Service", "content_html": "<h1>...</h1>",
//  "last_updated": "2025-03-07T10:00:00Z", "web_url": "https://.../legal/terms-of-service/"}
struct LegalDocument
{
    QString title = QStringLiteral("Legal Document");
    QString contentHtml;
    std::optional<QDateTime> lastUpdated;   // none when absent or not ISO 8601
    QString webUrl;

    // Missing or null keys keep their defaults; other values are taken as text.
    [[nodiscard]] static LegalDocument fromJson(const QJsonObject &json);
    bool operator==(const LegalDocument &) const = default;
};

// Why a legal document could not be fetched. The screens show texts of their own.
class LegalDocumentError final : public std::runtime_error
{
public:
    enum class Kind {
        Network,         // no connection, refused, TLS, ...
        Timeout,         // no answer, or a stall, longer than its time-out
        HttpStatus,      // an error status (4xx, 5xx)
        InvalidContent,  // not status 200 with a JSON object
        Cancelled,       // the service went away while the request ran
    };

    LegalDocumentError(Kind kind, const QString &message, int status = 0);
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
    int m_status;
};

// Fetches the terms of service and the privacy policy from the maker's web site
// through the shared web client.
class LegalDocumentService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LegalDocumentService)

public:
    static constexpr auto invalidContentMessage = "Could not load legal document.";

    // `web`: the shared client; null gives the service a client of its own (tests).
    explicit LegalDocumentService(WebClient *web = nullptr, QObject *parent = nullptr);
    // Aborts requests still running, so their awaiting callers resume (with Cancelled).
    ~LegalDocumentService() override;

    // 20 s each unless a test sets shorter ones.
    void setTimeouts(const WebClient::Timeouts &timeouts) { m_timeouts = timeouts; }

    // GET SiteConfig::legalDocumentApiUrl(type); type is "terms" or "privacy".
    // Throws LegalDocumentError.
    [[nodiscard]] QCoro::Task<LegalDocument> fetchDocument(QString type);

    // The document in a finished reply, or the error it stands for.
    [[nodiscard]] static LegalDocument _documentFromReply(QNetworkReply &reply);

private:
    WebClient *m_web;
    WebClient::Timeouts m_timeouts;
};
