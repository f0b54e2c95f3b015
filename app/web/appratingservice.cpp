/*
 * Sends the ratings calls and turns their answers into plain structs. A call builds a URL or a
 * JSON body, posts or gets it through the WebClient, awaits the reply and passes it to _answer,
 * which gives back a JSON object or throws AppRatingError; the fromJson functions then read that
 * object and fill gaps with defaults. The calls share only the client pointer and the time-outs,
 * and both are read before the first suspension. After co_await a call uses just its locals and
 * static functions, because the destructor aborts pending requests while the object is going away.
 */
#include "web/appratingservice.h"

#include "web/appupdateservice.h"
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
#include <QUrlQuery>

namespace {

Q_LOGGING_CATEGORY(lcRatings, "corvantix.web.ratings")


std::optional<int> intOf(const QJsonObject &json, const QString &key)
{
    const auto text = JsonText::of(json, key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // The whole text must be an integer: " 12 " gives 12, while "4.5", an empty text or a number
    // too large for int leaves ok false and gives none, so the caller picks the default.
    const int value = text->trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<QDateTime> timeOf(const QJsonObject &json, const QString &key)
{
    const auto text = JsonText::of(json, key);
    if (!text)
        return std::nullopt;
    // Accepts a time with or without a fraction of a second. "Z" or an offset is honoured; a text
    // with neither is taken as local time.
    const QDateTime when = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    // An unparsable text gives an invalid QDateTime; turning it into none here lets callers test
    // the optional alone.
    return when.isValid() ? std::optional<QDateTime>(when) : std::nullopt;
}

// `text` as a JSON string literal.
QByteArray jsonString(const QString &text)
{
    // QJsonDocument writes only arrays and objects at the top level, so the text goes through a
    // one-element array for its escaping, and the two brackets are cut off again: ["a\"b"] becomes
    // "a\"b". This needs the compact format, which adds no white space around the brackets.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QUrl withQuery(const QString &address, const QList<std::pair<QString, QString>> &items)
{
    QUrl url(address);
    QUrlQuery query;
    for (const auto &[key, value] : items)
        query.addQueryItem(key, value);
    // Replaces a query the address may already carry; the items keep the order of the list.
    url.setQuery(query);
    return url;
}

} // namespace

AppRatingSummary AppRatingSummary::fromJson(const QJsonObject &json)
{
    AppRatingSummary summary;
    if (const auto average = JsonText::of(json, QStringLiteral("average"))) {
        bool ok = false;
        const double value = average->trimmed().toDouble(&ok);
        if (ok)
            summary.average = value;
    }
    summary.count = intOf(json, QStringLiteral("count")).value_or(0);
    return summary;
}

AppRating AppRating::fromJson(const QJsonObject &json)
{
    AppRating rating;
    if (auto platform = JsonText::of(json, QStringLiteral("platform_display")))
        rating.platformDisplay = *platform;
    // "display_name_or_anonymous" is read only when "display_name" gives no text at all. When
    // neither does, the struct's own default name stays.
    if (auto name = JsonText::of(json, QStringLiteral("display_name")))
        rating.displayName = *name;
    else if (auto shown = JsonText::of(json, QStringLiteral("display_name_or_anonymous")))
        rating.displayName = *shown;
    // The number is taken as sent, without a range check; AppRatingTexts::formStars limits it to
    // 1..5 for the form.
    rating.stars = intOf(json, QStringLiteral("stars")).value_or(5);
    rating.comment = JsonText::of(json, QStringLiteral("comment")).value_or(QString());
    rating.suggestion = JsonText::of(json, QStringLiteral("suggestion")).value_or(QString());
    rating.adminReply = JsonText::of(json, QStringLiteral("admin_reply")).value_or(QString());
    rating.createdAt = timeOf(json, QStringLiteral("created_at"));
    rating.updatedAt = timeOf(json, QStringLiteral("updated_at"));
    rating.adminRepliedAt = timeOf(json, QStringLiteral("admin_replied_at"));
    return rating;
}

// The text is held as UTF-8 in the std::runtime_error, and message() decodes it as UTF-8, so the
// two must keep the same encoding for letters outside ASCII to survive.
AppRatingError::AppRatingError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
{
}

// A client made here is a child of the service and is deleted by the QObject base destructor, thus
// after the destructor body has used m_web. A client passed in is not owned and must outlive the
// service for the same reason.
AppRatingService::AppRatingService(WebClient *web, QObject *parent)
    : QObject(parent)
    , m_web(web ? web : new WebClient(this))
{
}

AppRatingService::~AppRatingService()
{
    // A coroutine awaiting a reply that is deleted never resumes: finish them first.
    m_web->abortFor(this);
}

namespace {

// Every call: the time-outs and the JSON content type.
WebClient::Options requestOptions(const WebClient::Timeouts &timeouts)
{
    WebClient::Options options;
    options.timeouts = timeouts;
    options.jsonContentType = true;
    return options;
}

} // namespace

QString AppRatingService::platform()
{
    return AppUpdateService::platformName();
}

// Parameters of these coroutines are taken by value: the frame then owns them, whereas a reference
// could dangle once the caller's arguments are gone and the call is still suspended.
QCoro::Task<AppRatingSummary> AppRatingService::fetchPlatformSummary(QString platform)
{
    const WebClient::Options options = requestOptions(m_timeouts);
    const QUrl url = withQuery(SiteConfig::ratingsApiUrl(), {{QStringLiteral("platform"), platform}});
    // Passing `this` ties the request to the service, which is how abortFor(this) in the
    // destructor picks out its requests on a shared client.
    QNetworkReply *reply = m_web->get(url, options, this);
    // Runs on every way out, including a throw from _answer. deleteLater is needed instead of
    // delete because the coroutine may be resumed from within a signal of this very reply.
    const auto release = qScopeGuard([reply] { reply->deleteLater(); });
    co_await reply;
    // Only locals from here: the service may be in its destructor.
    const QJsonObject answer = _answer(*reply, false, summaryFailed);
    const QJsonValue summary = answer.value(QStringLiteral("summary"));
    // A missing key reads as undefined, so it fails this test just like null or a number does.
    if (!summary.isObject())
        throw AppRatingError(AppRatingError::Kind::InvalidAnswer, QString::fromLatin1(summaryFailed));
    co_return AppRatingSummary::fromJson(summary.toObject());
}

QCoro::Task<AppRatingLookup> AppRatingService::fetchMyRating(QString platform, QString reviewerKey)
{
    const WebClient::Options options = requestOptions(m_timeouts);
    const QUrl url = withQuery(SiteConfig::myRatingApiUrl(),
                               {{QStringLiteral("reviewer_key"), reviewerKey}, {QStringLiteral("platform"), platform}});
    QNetworkReply *reply = m_web->get(url, options, this);
    const auto release = qScopeGuard([reply] { reply->deleteLater(); });
    co_await reply;
    const QJsonObject answer = _answer(*reply, false, lookupFailed);
    AppRatingLookup lookup;
    const QJsonValue rating = answer.value(QStringLiteral("rating"));
    // Unlike the summary, a missing or null "rating" is no error here: it means no review, and the
    // display name may still be given.
    if (rating.isObject())
        lookup.rating = AppRating::fromJson(rating.toObject());
    lookup.displayName = JsonText::of(answer, QStringLiteral("display_name")).value_or(QString());
    co_return lookup;
}

QCoro::Task<AppRating> AppRatingService::submitRating(AppRatingSubmission submission)
{
    const WebClient::Options options = requestOptions(m_timeouts);
    QNetworkReply *reply =
        m_web->post(QUrl(SiteConfig::ratingSubmitApiUrl()), _submissionBody(submission), options, this);
    const auto release = qScopeGuard([reply] { reply->deleteLater(); });
    co_await reply;
    // Status 201 is accepted for this call alone, since a submission may create the review.
    const QJsonObject answer = _answer(*reply, true, submitFailed);
    const QJsonValue rating = answer.value(QStringLiteral("rating"));
    // An accepted status is not enough: without the review in the answer there is nothing to
    // return, so the call fails.
    if (!rating.isObject())
        throw AppRatingError(AppRatingError::Kind::InvalidAnswer, QString::fromLatin1(submitFailed));
    co_return AppRating::fromJson(rating.toObject());
}

QCoro::Task<bool> AppRatingService::deleteRating(QString platform, QString reviewerKey)
{
    const WebClient::Options options = requestOptions(m_timeouts);
    const QByteArray body = "{\"reviewer_key\":" + jsonString(reviewerKey) + ",\"platform\":" + jsonString(platform) + '}';
    QNetworkReply *reply = m_web->post(QUrl(SiteConfig::ratingDeleteApiUrl()), body, options, this);
    const auto release = qScopeGuard([reply] { reply->deleteLater(); });
    co_await reply;
    const QJsonObject answer = _answer(*reply, false, deleteFailed);
    // QJsonValue compares type as well as value, so only a JSON true counts; 1, "true" or a
    // missing key do not. With neither flag true the call returns false and does not throw.
    co_return answer.value(QStringLiteral("deleted")) == QJsonValue(true)
        || answer.value(QStringLiteral("platform_deleted")) == QJsonValue(true);
}

// The reviewer key and the platform are written exactly as given, the other texts trimmed. Stars
// go out as a bare number with no range check here, so the caller has to enforce 1..5.
QByteArray AppRatingService::_submissionBody(const AppRatingSubmission &s)
{
    // Built by hand: a QJsonObject would sort the keys.
    const QList<std::pair<const char *, QByteArray>> fields{
        {"reviewer_key", jsonString(s.reviewerKey)},
        {"platform", jsonString(s.platform)},
        {"display_name", jsonString(s.displayName.trimmed())},
        {"stars", QByteArray::number(s.stars)},
        {"comment", jsonString(s.comment.trimmed())},
        {"suggestion", jsonString(s.suggestion.trimmed())},
        {"app_version", jsonString(s.appVersion.trimmed())},
        {"build_number", jsonString(s.buildNumber.trimmed())},
        {"device_label", jsonString(s.deviceLabel.trimmed())},
        {"account_user_id", jsonString(s.accountUserId.trimmed())},
        {"account_email", jsonString(s.accountEmail.trimmed())},
        {"account_username", jsonString(s.accountUsername.trimmed())},
    };
    QByteArray body = "{";
    for (const auto &[key, value] : fields) {
        // The body starts as "{", size 1, so the first field gets no comma and each later one
        // does.
        if (body.size() > 1)
            body += ',';
        // Keys are written without escaping and must stay plain literals; values are already JSON.
        body += '"' + QByteArray(key) + "\":" + value;
    }
    return body + '}';
}

// Sorts a finished reply in three steps: the client's outcome, then the HTTP status, then the
// body. `failure` is the text for answers that arrive but cannot be used. Being static, it is fine
// to call while the service is being destroyed.
QJsonObject AppRatingService::_answer(QNetworkReply &reply, bool acceptCreated, const char *failure)
{
    using Kind = AppRatingError::Kind;
    switch (WebClient::outcomeOf(reply)) {
    case WebClient::Outcome::Answered:
        break;
    case WebClient::Outcome::NoAnswer:
        throw AppRatingError(Kind::InvalidAnswer, QString::fromLatin1(failure));
    case WebClient::Outcome::Cancelled:
        throw AppRatingError(Kind::Transport, QStringLiteral("Request cancelled"));
    case WebClient::Outcome::Timeout:
        qCWarning(lcRatings) << "Ratings request timed out";
        throw AppRatingError(Kind::Transport, QStringLiteral("Request timed out"));
    case WebClient::Outcome::Network:
        qCWarning(lcRatings) << "Ratings request failed:" << reply.errorString();
        throw AppRatingError(Kind::Transport, reply.errorString());
    }
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Tested before the body is read, so an error page is reported by its status, as Transport,
    // and never parsed.
    if (status >= 400) {
        qCWarning(lcRatings) << "Ratings request failed with status" << status;
        throw AppRatingError(Kind::Transport, QStringLiteral("HTTP status %1").arg(status));
    }
    QJsonParseError parseError{};
    const QJsonDocument json = QJsonDocument::fromJson(reply.readAll(), &parseError);
    // Other statuses below 400 end as InvalidAnswer, for instance 204, or 201 on a delete. So does
    // a missing status attribute, which toInt() turns into 0.
    const bool statusOk = status == 200 || (acceptCreated && status == 201);
    if (!statusOk || parseError.error != QJsonParseError::NoError || !json.isObject()) {
        qCWarning(lcRatings) << "Ratings answer unusable, status" << status;
        throw AppRatingError(Kind::InvalidAnswer, QString::fromLatin1(failure));
    }
    return json.object();
}
