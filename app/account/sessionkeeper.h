#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class AccountApiClient;
class AuthClient;
class VaultSync;

// The stored session at start and while the app runs: restores it (validation,
// identity, sync key, legacy migration) and sends one heartbeat at a time. The
// root turns the answers into AuthProvider calls.
class SessionKeeper final
{
public:
    // What the start-up restore found.
    struct Restored
    {
        bool signedIn = false;     // false: continue offline
        QString username;          // "" when absent
        QString email;
        QString userId;
        bool hasSyncKey = false;   // start the background cloud restore
    };

    // How long the start-up waits for the service's word on the stored session.
    static constexpr std::chrono::milliseconds defaultStartupWait{3000};

    SessionKeeper(AccountApiClient &api, AuthClient &auth, VaultSync &vault);

    // Validates the stored token with the service; a session the service no
    // longer knows ends locally. A service that has not answered within the
    // start-up wait keeps the stored session, as a time-out would: the codes are
    // not held back, and the heartbeat right after the start-up asks again.
    // Never throws.
    [[nodiscard]] QCoro::Task<Restored> restoreSession();
    void setStartupWait(std::chrono::milliseconds wait) { m_startupWait = wait; }
    // Download-and-merge when sync is on; failures are logged.
    QCoro::Task<> restoreCloudDataInBackground();
    // Absent when a heartbeat is running already; false when the session ended.
    [[nodiscard]] QCoro::Task<std::optional<bool>> runSessionHeartbeat();
    [[nodiscard]] bool isHeartbeatRunning() const { return m_heartbeatRunning; }

private:
    // The service's answer on the stored session, or true when none came within the
    // start-up wait; the request itself goes on to its own end.
    [[nodiscard]] QCoro::Task<bool> validateWithinStartupWait();

    AccountApiClient &m_api;
    AuthClient &m_auth;
    VaultSync &m_vault;
    bool m_heartbeatRunning = false;
    std::chrono::milliseconds m_startupWait = defaultStartupWait;
};
