#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

// One device signed in to the account, as the device-sessions list reports it.
// Example element: {"id": 7, "device_id": "1718000000000", "device_label": "Linux - desk",
//                   "is_primary": true, "is_current": false,
//                   "created_at": "2025-03-07T14:05:09Z", "last_seen_at": "..."}
struct DeviceSessionInfo
{
    QString id;
    QString deviceId;
    QString deviceLabel = QStringLiteral("Unknown device");
    bool isPrimary = false;
    bool isCurrent = false;
    QDateTime createdAt;
    QDateTime lastSeenAt;

    // Missing or unparsable times become `now`; never throws.
    [[nodiscard]] static DeviceSessionInfo fromJson(const nlohmann::ordered_json &object, const QDateTime &now);

    friend bool operator==(const DeviceSessionInfo &, const DeviceSessionInfo &) = default;
};

// One entry of the account's notification feed.
// Example: {"id": 12, "notification_type": "account_added", "title": "New account",
//           "message": "...", "details": "...", "preview": "...", "is_read": false,
//           "created_at": "2025-03-07T14:05:09Z"}
struct AppNotificationItem
{
    QString id;
    QString notificationType;
    QString title = QStringLiteral("Notification");
    QString message;
    QString details;
    QString preview;
    bool isRead = false;
    QDateTime createdAt;

    // Missing or unparsable times become `now`; never throws.
    [[nodiscard]] static AppNotificationItem fromJson(const nlohmann::ordered_json &object, const QDateTime &now);

    friend bool operator==(const AppNotificationItem &, const AppNotificationItem &) = default;
};
