// The records of the account-management lists. Every answer field is read
// defensively: missing, null, of another type or huge never throws.
#include "account/accountrecords.h"

#include "account/accounthttpclient.h"

using Json = nlohmann::ordered_json;

namespace {

// A text field: only a JSON string counts; any other type is treated as absent.
QString textOr(const Json &object, const char *key, const QString &fallback)
{
    return JsonRead::text(JsonRead::member(object, key)).value_or(fallback);
}

// An id: the text form of a scalar value; null, absent, lists and objects give "".
QString idOf(const Json &object, const char *key)
{
    const Json *value = JsonRead::member(object, key);
    if (!value || value->is_structured())
        return {};
    return JsonRead::textForm(value).value_or(QString());
}

// An ISO 8601 time ("2025-03-07T14:05:09.123456Z"), in local time; `now` when
// missing, of another type or not parsable.
QDateTime timeOr(const Json &object, const char *key, const QDateTime &now)
{
    const std::optional<QString> text = JsonRead::text(JsonRead::member(object, key));
    if (!text)
        return now;
    const QDateTime parsed = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    return parsed.isValid() ? parsed.toLocalTime() : now;
}

} // namespace

DeviceSessionInfo DeviceSessionInfo::fromJson(const nlohmann::ordered_json &object, const QDateTime &now)
{
    DeviceSessionInfo info;
    info.id = idOf(object, "id");
    info.deviceId = textOr(object, "device_id", QString());
    info.deviceLabel = textOr(object, "device_label", QStringLiteral("Unknown device"));
    info.isPrimary = JsonRead::isTrue(JsonRead::member(object, "is_primary"));
    info.isCurrent = JsonRead::isTrue(JsonRead::member(object, "is_current"));
    info.createdAt = timeOr(object, "created_at", now);
    info.lastSeenAt = timeOr(object, "last_seen_at", now);
    return info;
}

AppNotificationItem AppNotificationItem::fromJson(const nlohmann::ordered_json &object, const QDateTime &now)
{
    AppNotificationItem item;
    item.id = idOf(object, "id");
    item.notificationType = textOr(object, "notification_type", QString());
    item.title = textOr(object, "title", QStringLiteral("Notification"));
    item.message = textOr(object, "message", QString());
    item.details = textOr(object, "details", QString());
    item.preview = textOr(object, "preview", QString());
    item.isRead = JsonRead::isTrue(JsonRead::member(object, "is_read"));
    item.createdAt = timeOr(object, "created_at", now);
    return item;
}
