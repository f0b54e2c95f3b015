// The notification feed and the event log. Each operation is its texts and one
// signed-in request.
#include "account/notificationclient.h"

#include "account/accountapiclient.h"
#include "account/signedinrequest.h"
#include "platform/clock.h"

using Json = nlohmann::ordered_json;

namespace {

// The feed has two signed-out wordings: reading the list or one item uses this one, marking and
// clearing use the next. Both must stay above the tables, which read them during initialisation.
const QString signInToView = QStringLiteral("You need to be signed in to view notifications.");
const QString signInToManage = QStringLiteral("You need to be signed in to manage notifications.");
// The tables in this namespace leave `.serviceText` at its default, unlike the device operations
// that change sessions.
const OperationTexts listTexts{.notSignedIn = signInToView,
                               .unexpected = QStringLiteral("Could not load notifications."),
                               .fallback = QStringLiteral("Could not load notifications.")};
const OperationTexts detailTexts{.notSignedIn = signInToView,
                                 .unexpected = QStringLiteral("Could not load this notification."),
                                 .fallback = QStringLiteral("Could not load this notification.")};
const OperationTexts markTexts{.notSignedIn = signInToManage,
                               .unexpected = QStringLiteral("Could not mark all notifications as read."),
                               .fallback = QStringLiteral("Could not mark all notifications as read.")};
const OperationTexts clearTexts{.notSignedIn = signInToManage,
                                .unexpected = QStringLiteral("Could not clear notifications."),
                                .fallback = QStringLiteral("Could not clear notifications.")};

} // namespace

// Hands out the API client's own text, so an operation of another client on the same API client
// may change what this reference shows.
const std::optional<QString> &NotificationClient::lastError() const
{
    return m_api.lastError();
}

// GET notifications/ -> [{"id": 12, "notification_type": "account_added", ...}, ...]
QCoro::Task<QList<AppNotificationItem>> NotificationClient::getNotifications()
{
    HttpRequest request = HttpRequest::get(QStringLiteral("notifications/"));
    const std::optional<HttpResponse> answer = co_await fetchSignedIn(m_api, std::move(request), listTexts, AnswerShape::Array);
    // An absent answer is passed on as it is, and the caller gets a plain list either way. Check
    // lastError() before showing an empty feed as "no notifications".
    co_return recordsOf<AppNotificationItem>(answer, m_api.deps().clock.now());
}

// GET notifications/<id>/ -> {"id": 12, "title": "...", "details": "...", ...}
QCoro::Task<std::optional<AppNotificationItem>> NotificationClient::getNotificationDetail(QString notificationId)
{
    // Id "12" gives "notifications/12/". An id without a usable segment gives "notifications//",
    // and the false flag handed to fetchSignedIn marks that path as not built from a real id.
    const std::optional<QString> segment = pathSegment(notificationId);
    HttpRequest request = HttpRequest::get(QStringLiteral("notifications/%1/").arg(segment.value_or(QString())));
    const std::optional<HttpResponse> answer =
        co_await fetchSignedIn(m_api, std::move(request), detailTexts, AnswerShape::Object, segment.has_value());
    // The single item needs this check, because fromJson() reads the body of an answer that must
    // exist; the list operation leaves the absent case to recordsOf().
    if (!answer)
        co_return std::nullopt;
    co_return AppNotificationItem::fromJson(answer->body.json, m_api.deps().clock.now());
}

// POST notifications/mark-all-read/ -> {"marked_count": 4}
QCoro::Task<std::optional<int>> NotificationClient::markAllNotificationsRead()
{
    HttpRequest request = HttpRequest::postEmpty(QStringLiteral("notifications/mark-all-read/"));
    const std::optional<HttpResponse> answer = co_await fetchSignedIn(m_api, std::move(request), markTexts, AnswerShape::Object);
    // {"marked_count": 4} gives 4. A caller that treats the result as a bool sees "answered", not
    // "something was marked": an optional holding 0 is still true.
    co_return answer ? std::optional<int>(countOf(answer->body.json, "marked_count")) : std::nullopt;
}

// POST notifications/clear/ {"notification_type": "login", "keep_unread": true, "older_than_days": 30}
// -> {"deleted_count": 3}
QCoro::Task<std::optional<int>> NotificationClient::clearNotifications(bool keepUnread, QString notificationType,
                                                                       std::optional<int> olderThanDays)
{
    // The nested braces become a JSON object because each inner pair starts with a string. Both
    // keys are sent on every call, even when notificationType is empty.
    Json body{{"notification_type", notificationType.toStdString()}, {"keep_unread", keepUnread}};
    // Without an age limit the key is left out rather than sent as null: 30 adds
    // "older_than_days": 30, while nullopt leaves just the other two keys.
    if (olderThanDays)
        body["older_than_days"] = *olderThanDays;
    HttpRequest request = HttpRequest::post(QStringLiteral("notifications/clear/"), std::move(body));
    const std::optional<HttpResponse> answer = co_await fetchSignedIn(m_api, std::move(request), clearTexts, AnswerShape::Object);
    co_return answer ? std::optional<int>(countOf(answer->body.json, "deleted_count")) : std::nullopt;
}

// ---- Event log ----

// POST notifications/log-event/ {"event_type": "account_added", "service_name": "GitHub", "account_label": null}
QCoro::Task<bool> NotificationClient::logAccountAddedNotification(std::optional<QString> accountLabel, QString serviceName)
{
    // A missing label is sent as an explicit null, so the key is present either way. Both branches
    // are wrapped in Json because the conditional operator needs one common type.
    Json body{{"event_type", "account_added"},
              {"service_name", serviceName.toStdString()},
              {"account_label", accountLabel ? Json(accountLabel->toStdString()) : Json(nullptr)}};
    const bool logged = co_await logEvent(std::move(body));
    co_return logged;
}

// POST notifications/log-event/ {"event_type": "app_pin_changed", "device_label": "Linux - desk"}
QCoro::Task<bool> NotificationClient::logAppPinChangedNotification(QString deviceLabel)
{
    Json body{{"event_type", "app_pin_changed"}, {"device_label", deviceLabel.toStdString()}};
    const bool logged = co_await logEvent(std::move(body));
    co_return logged;
}

// Shared end of both log operations. It uses call() directly instead of fetchSignedIn(), so no
// OperationTexts are involved, and a signed-out user gets false without a request being sent.
QCoro::Task<bool> NotificationClient::logEvent(nlohmann::ordered_json body)
{
    m_api.updateAuthHeader();
    if (!m_api.accessToken())
        co_return false;
    HttpRequest request = HttpRequest::post(QStringLiteral("notifications/log-event/"), std::move(body));
    const ApiResult result = co_await m_api.call(std::move(request));
    // ok() has to be tested first, since the response is dereferenced after it. Just 200 and 201
    // count as logged; another success status such as 204 gives false.
    co_return result.ok() && (result.response->status == 200 || result.response->status == 201);
}
