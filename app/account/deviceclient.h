#pragma once

#include "account/accountrecords.h"

#include <QList>
#include <QString>
#include <QCoroTask>

#include <optional>

class AccountApiClient;

// The devices signed in to the account: list, sign out others or one, and the
// primary device. Failures are reported through the result and lastError().
class DeviceClient final
{
public:
    explicit DeviceClient(AccountApiClient &api) : m_api(api) {}

    [[nodiscard]] const std::optional<QString> &lastError() const;

    [[nodiscard]] QCoro::Task<QList<DeviceSessionInfo>> getActiveDeviceSessions();
    // The number of sessions signed out.
    [[nodiscard]] QCoro::Task<std::optional<int>> revokeOtherDeviceSessions();
    [[nodiscard]] QCoro::Task<bool> revokeDeviceSession(QString sessionId);
    [[nodiscard]] QCoro::Task<bool> setPrimaryDeviceSession(QString sessionId, QString password);

private:
    AccountApiClient &m_api;
};
