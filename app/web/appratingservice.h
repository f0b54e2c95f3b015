#pragma once

#include "web/webclient.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

class QJsonObject;
class QNetworkReply;

// Average stars and review count of one platform.
struct AppRatingSummary
{
    double average = 0;
    int count = 0;

    // Reads the object under "summary"; unreadable values give 0.
    [[nodiscard]] static AppRatingSummary fromJson(const QJsonObject &json);
};

// One review as the ratings service shows it.
struct AppRating
{
    QString platformDisplay = QStringLiteral("Unknown platform");
    QString displayName = QStringLiteral("Anonymous user");
    int stars = 5;
    QString comment;
    QString suggestion;
    QString adminReply;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> adminRepliedAt;

    // Missing or null keys keep their defaults; further keys are ignored.
    [[nodiscard]] static AppRating fromJson(const QJsonObject &json);
};

// This reviewer's review, if any, and the name the service knows for them.
struct AppRatingLookup
{
    std::optional<AppRating> rating;
    QString displayName;
};

// What submitRating sends; text values are trimmed before they go out.
struct AppRatingSubmission
{
    QString reviewerKey;
    QString platform;
    QString displayName;
    int stars = 5;
    QString comment;
    QString suggestion;
    QString appVersion;
    QString buildNumber;
    QString deviceLabel;
    QString accountUserId;     // empty when not signed in
    QString accountEmail;      // empty when not signed in
    QString accountUsername;   // empty when not signed in
};

// A ratings call that failed. Transport failures carry the HTTP client's own text;
// an unusable answer carries the operation's message.
class AppRatingError final : public std::runtime_error
{
public:
    enum class Kind { Transport, InvalidAnswer };

    AppRatingError(Kind kind, const QString &message);
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// The client of the ratings endpoints on the maker's web site, through the shared
// web client. It keeps no state between calls and sends no credentials.
class AppRatingService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppRatingService)

public:
    static constexpr auto summaryFailed = "Could not load platform rating summary.";
    static constexpr auto lookupFailed = "Could not load app rating.";
    static constexpr auto submitFailed = "Could not submit app rating.";
    static constexpr auto deleteFailed = "Could not delete app rating.";

    // `web`: the shared client; null gives the service a client of its own (tests).
    explicit AppRatingService(WebClient *web = nullptr, QObject *parent = nullptr);
    // Aborts requests still running, so their awaiting callers resume with a failure.
    ~AppRatingService() override;

    // 20 s each unless a test sets shorter ones.
    void setTimeouts(const WebClient::Timeouts &timeouts) { m_timeouts = timeouts; }

    // The platform slug this build rates: the running system, as for updates.
    [[nodiscard]] static QString platform();

    // All throw AppRatingError.
    [[nodiscard]] QCoro::Task<AppRatingSummary> fetchPlatformSummary(QString platform);
    [[nodiscard]] QCoro::Task<AppRatingLookup> fetchMyRating(QString platform, QString reviewerKey);
    [[nodiscard]] QCoro::Task<AppRating> submitRating(AppRatingSubmission submission);
    // True when the service deleted a review.
    [[nodiscard]] QCoro::Task<bool> deleteRating(QString platform, QString reviewerKey);

    // The JSON object a submission is sent as, keys in the service's order.
    [[nodiscard]] static QByteArray _submissionBody(const AppRatingSubmission &submission);

private:
    // The answer's JSON object when the reply has one of the accepted statuses.
    [[nodiscard]] static QJsonObject _answer(QNetworkReply &reply, bool acceptCreated, const char *failure);

    WebClient *m_web;
    WebClient::Timeouts m_timeouts;
};
