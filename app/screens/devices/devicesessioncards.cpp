/*
 * Turns session records into the maps a view can bind to, with the texts already put together and
 * the button rights already decided, so the view needs no rules of its own. Nothing is kept
 * between calls.
 */
#include "screens/devices/devicesessioncards.h"

namespace DeviceSessionCards {

QString formatDate(const QDateTime &at)
{
    return at.toLocalTime().toString(u"yyyy-MM-dd HH:mm");
}

QString deviceReference(const QString &deviceId)
{
    if (deviceId.isEmpty())
        return QStringLiteral("Unavailable");
    // "abc12345xyz" has 11 characters and becomes "12345XYZ"; "ab1" becomes "AB1".
    return (deviceId.size() > 8 ? deviceId.right(8) : deviceId).toUpper();
}

QVariantList build(const QList<DeviceSessionInfo> &sessions, bool canChangePrimary, const QString &primaryChangeId)
{
    QVariantList cards;
    cards.reserve(sessions.size());
    for (const DeviceSessionInfo &s : sessions) {
        // The primary session can't be signed out from a card, even from another device, and
        // neither can the current one. The empty test on primaryChangeId keeps a session without
        // an id from matching "no change running".
        cards.append(QVariantMap{
            {QStringLiteral("id"), s.id},
            {QStringLiteral("label"), s.deviceLabel},
            {QStringLiteral("current"), s.isCurrent},
            {QStringLiteral("primary"), s.isPrimary},
            {QStringLiteral("statusText"),
             s.isCurrent ? QStringLiteral("Current device") : QStringLiteral("Other device")},
            {QStringLiteral("signedInText"), QStringLiteral("Signed in: ") + formatDate(s.createdAt)},
            {QStringLiteral("lastSeenText"), QStringLiteral("Last seen: ") + formatDate(s.lastSeenAt)},
            {QStringLiteral("deviceRefText"), QStringLiteral("Device ref: ") + deviceReference(s.deviceId)},
            {QStringLiteral("canMakePrimary"), !s.isPrimary && canChangePrimary},
            {QStringLiteral("canSignOut"), !s.isCurrent && !s.isPrimary},
            {QStringLiteral("changingPrimary"), !primaryChangeId.isEmpty() && s.id == primaryChangeId},
        });
    }
    return cards;
}

} // namespace DeviceSessionCards
