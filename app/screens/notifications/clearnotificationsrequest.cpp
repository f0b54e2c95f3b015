/*
 * Turns the clear dialog into plain data and its answer back into typed choices. toArgs supplies
 * texts, options and initial selections; fromAnswer reads the returned map and rejects what it
 * cannot interpret. Both sides must agree on the map keys and on "all" as the no-filter value.
 */
#include "screens/notifications/clearnotificationsrequest.h"

#include "screens/notifications/notificationformat.h"

#include <QJSValue>
#include <QVariantList>

namespace {

QVariantMap option(const QString &value, const QString &text)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
}

} // namespace

QVariantMap ClearNotificationsRequest::toArgs() const
{
    QVariantList types{option(QStringLiteral("all"), QStringLiteral("All types"))};
    // Built from the shared list, so a type added to knownTypes appears here without further
    // change.
    for (const NotificationFormat::TypeChoice &type : NotificationFormat::knownTypes())
        types.append(option(type.key, type.label));
    const QVariantList ages{option(QStringLiteral("all"), QStringLiteral("Any age")),
                            option(QStringLiteral("7"), QStringLiteral("Older than 7 days")),
                            option(QStringLiteral("30"), QStringLiteral("Older than 30 days")),
                            option(QStringLiteral("90"), QStringLiteral("Older than 90 days"))};
    return {{QStringLiteral("title"), QStringLiteral("Clear notifications")},
            {QStringLiteral("typeLabel"), QStringLiteral("Type")},
            {QStringLiteral("types"), types},
            {QStringLiteral("ageLabel"), QStringLiteral("Age")},
            {QStringLiteral("ages"), ages},
            {QStringLiteral("keepUnreadText"), QStringLiteral("Keep unread notifications")},
            {QStringLiteral("cancelText"), QStringLiteral("Cancel")},
            {QStringLiteral("clearText"), QStringLiteral("Clear")},
            {QStringLiteral("type"), QStringLiteral("all")},
            {QStringLiteral("age"), QStringLiteral("all")},
            {QStringLiteral("keepUnread"), true}};
}

std::optional<ClearChoice> ClearChoice::fromAnswer(const QVariant &answer)
{
    // From the view the answer may still be a script value.
    const QVariant plain = answer.metaType() == QMetaType::fromType<QJSValue>()
        ? answer.value<QJSValue>().toVariant()
        : answer;
    // Cancel's false and an empty answer both stop here, since neither is a map.
    if (plain.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = plain.toMap();
    ClearChoice choice;
    // A missing key keeps the struct's default: {"age": "30"} gives type "all", keepUnread true
    // and 30 days.
    choice.type = map.value(QStringLiteral("type"), choice.type).toString();
    choice.keepUnread = map.value(QStringLiteral("keepUnread"), choice.keepUnread).toBool();
    const QString age = map.value(QStringLiteral("age"), QStringLiteral("all")).toString();
    if (age != u"all") {
        bool ok = false;
        const int days = age.toInt(&ok);
        // Ages such as "week", "0" or "-7" void the whole answer instead of widening it to any
        // age.
        if (!ok || days <= 0)
            return std::nullopt;
        choice.olderThanDays = days;
    }
    // Reached when the key is present but its value converts to no text.
    if (choice.type.isEmpty())
        return std::nullopt;
    return choice;
}
