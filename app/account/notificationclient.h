#pragma once

#include "account/accountrecords.h"

#include <QList>
#include <QString>
#include <QCoroTask>

#include <optional>

class AccountApiClient;

// The account's notification feed and the event log. Failures of the feed are
// reported through the result and lastError(); the event log never sets it.
class NotificationClient final
{
public:
    explicit NotificationClient(AccountApiClient &api) : m_api(api) {}

    [[nodiscard]] const std::optional<QString> &lastError() const;

    [[nodiscard]] QCoro::Task<QList<AppNotificationItem>> getNotifications();
    [[nodiscard]] QCoro::Task<std::optional<AppNotificationItem>> getNotificationDetail(QString notificationId);
    // The number of notifications marked.
    [[nodiscard]] QCoro::Task<std::optional<int>> markAllNotificationsRead();
    // The number of notifications deleted.
    [[nodiscard]] QCoro::Task<std::optional<int>> clearNotifications(bool keepUnread, QString notificationType,
                                                                     std::optional<int> olderThanDays = std::nullopt);
    [[nodiscard]] QCoro::Task<bool> logAccountAddedNotification(std::optional<QString> accountLabel,
                                                                QString serviceName);
    [[nodiscard]] QCoro::Task<bool> logAppPinChangedNotification(QString deviceLabel);

private:
    // One event of the log: the local change already happened, so nothing is worded.
    [[nodiscard]] QCoro::Task<bool> logEvent(nlohmann::ordered_json body);

    AccountApiClient &m_api;
};
