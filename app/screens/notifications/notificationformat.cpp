/*
 * Converts notification records into the words, icons and rows that the screens display.
 * Timestamps are turned to local time before any date or clock text is taken from them. rows
 * combines the other helpers into one map per entry, while knownTypes feeds the clear dialog's
 * choices.
 */
#include "screens/notifications/notificationformat.h"

namespace NotificationFormat {

// Compares calendar dates, not elapsed hours: an entry from 23:50 seen at 00:10 is already
// "Yesterday". Dates after today get the plain date form.
QString dayHeader(const QDateTime &createdAt, const QDateTime &now)
{
    const QDate day = createdAt.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return day.toString(u"yyyy-MM-dd");
}

QString timeOfDay(const QDateTime &at)
{
    return at.toLocalTime().toString(u"HH:mm");
}

QString dateAndTime(const QDateTime &at)
{
    return at.toLocalTime().toString(u"yyyy-MM-dd HH:mm");
}

const QList<TypeChoice> &knownTypes()
{
    // Built on first use and kept for the program's life, so the returned reference stays valid.
    static const QList<TypeChoice> types{
        {QStringLiteral("sign_in"), QStringLiteral("Sign-ins")},
        {QStringLiteral("password_changed"), QStringLiteral("Password changes")},
        {QStringLiteral("recovery_code_used"), QStringLiteral("Recovery-code use")},
        {QStringLiteral("recovery_codes_generated"), QStringLiteral("Recovery-code PDFs")},
        {QStringLiteral("account_added"), QStringLiteral("Account additions")},
        {QStringLiteral("app_pin_changed"), QStringLiteral("App PIN changes")},
        {QStringLiteral("app_review_reply"), QStringLiteral("Review replies")},
        {QStringLiteral("active_devices_daily"), QStringLiteral("Active-device summaries")},
    };
    return types;
}

QString iconFor(const QString &notificationType)
{
    if (notificationType == u"sign_in")
        return QStringLiteral("login");
    if (notificationType == u"password_changed")
        return QStringLiteral("lock-reset");
    if (notificationType == u"recovery_code_used")
        return QStringLiteral("key");
    if (notificationType == u"recovery_codes_generated")
        return QStringLiteral("pdf");
    if (notificationType == u"account_added")
        return QStringLiteral("add-circle");
    if (notificationType == u"app_pin_changed")
        return QStringLiteral("pin");
    if (notificationType == u"app_review_reply")
        return QStringLiteral("review");
    // Unlisted types still get an icon; active_devices_daily ends here as well.
    return QStringLiteral("bell");
}

// Expects entries of one day to be adjacent, as it neither sorts nor groups. With today 7 March,
// entries dated 7, 7 and 6 March get the headers "Today", empty and "Yesterday".
QVariantList rows(const QList<AppNotificationItem> &items, const QDateTime &now)
{
    QVariantList out;
    out.reserve(items.size());
    QDate previousDay;
    for (const AppNotificationItem &item : items) {
        const QDate day = item.createdAt.toLocalTime().date();
        // The isEmpty test gives the first entry its header even if its date is invalid and so
        // equals the initial previousDay.
        const bool startsDay = out.isEmpty() || day != previousDay;
        previousDay = day;
        out.append(QVariantMap{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("time"), timeOfDay(item.createdAt)},
            {QStringLiteral("body"), item.preview.isEmpty() ? item.message : item.preview},
            {QStringLiteral("unread"), !item.isRead},
            {QStringLiteral("icon"), iconFor(item.notificationType)},
            {QStringLiteral("dayHeader"), startsDay ? dayHeader(item.createdAt, now) : QString()},
        });
    }
    return out;
}

} // namespace NotificationFormat
