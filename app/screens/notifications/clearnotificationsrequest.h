#pragma once

#include "platform/routes.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The "Clear notifications" dialog: a type, an age and "Keep unread notifications".
// Clear answers the choices as {"type": "sign_in", "age": "30", "keepUnread": false};
// Cancel answers false, a tap outside nothing.
struct ClearNotificationsRequest
{
    static constexpr Ui::DialogKind kind = Ui::DialogKind::ClearNotifications;

    // title, typeLabel, types and ages ([{value, text}]), ageLabel, keepUnreadText,
    // cancelText, clearText, and the initial type, age and keepUnread.
    [[nodiscard]] QVariantMap toArgs() const;
};

// What Clear sends: the type key (also "all"), the age in days (none for "Any age")
// and the keep-unread flag.
struct ClearChoice
{
    QString type = QStringLiteral("all");
    std::optional<int> olderThanDays;
    bool keepUnread = true;

    // The choices of a Clear answer; none for Cancel, a dismissal or a malformed answer.
    [[nodiscard]] static std::optional<ClearChoice> fromAnswer(const QVariant &answer);
};
