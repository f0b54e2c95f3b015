#pragma once

#include "account/accountrecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

// How the notification screens word and mark an entry: day headers, times, the
// icon of each type and the types the clear dialog offers.
namespace NotificationFormat {

// "Today", "Yesterday" or "2025-03-07", from the local dates of `createdAt` and `now`.
[[nodiscard]] QString dayHeader(const QDateTime &createdAt, const QDateTime &now);
// Local "14:05".
[[nodiscard]] QString timeOfDay(const QDateTime &at);
// Local "2025-03-07 14:05".
[[nodiscard]] QString dateAndTime(const QDateTime &at);
// The AppIcon name of a type; the bell for any type not known.
[[nodiscard]] QString iconFor(const QString &notificationType);

struct TypeChoice
{
    QString key;
    QString label;
};
// The known types with their labels, in the clear dialog's order.
[[nodiscard]] const QList<TypeChoice> &knownTypes();

// One map per entry, in the feed's order: id, title, time, body ("preview", else
// "message"), unread, icon and dayHeader (empty unless the entry starts a new day).
[[nodiscard]] QVariantList rows(const QList<AppNotificationItem> &items, const QDateTime &now);

} // namespace NotificationFormat
