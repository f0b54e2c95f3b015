#pragma once

#include "account/accountrecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

// What the device sessions screen shows of each session: dates, the short device
// reference and which buttons a card offers.
namespace DeviceSessionCards {

// Local time as "2025-03-07 14:05".
[[nodiscard]] QString formatDate(const QDateTime &at);
// "Unavailable" for an empty id, else its last 8 characters (all when shorter), upper case.
[[nodiscard]] QString deviceReference(const QString &deviceId);

// One map per session, in the list's order: id, label, current, primary,
// statusText, signedInText, lastSeenText, deviceRefText, canMakePrimary,
// canSignOut, changingPrimary. `primaryChangeId` names the session whose primary
// change runs (empty: none).
[[nodiscard]] QVariantList build(const QList<DeviceSessionInfo> &sessions, bool canChangePrimary,
                                 const QString &primaryChangeId);

} // namespace DeviceSessionCards
