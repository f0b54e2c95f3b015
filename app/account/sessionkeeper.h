#pragma once

#include <QCoroTask>
#include <QString>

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

    SessionKeeper(AccountApiClient &api, AuthClient &auth, VaultSync &vault);

    // Validates the stored token with the service; a session the service no
    // longer knows ends locally. Never throws.
    [[nodiscard]] QCoro::Task<Restored> restoreSession();
    // Download-and-merge when sync is on; failures are logged.
    QCoro::Task<> restoreCloudDataInBackground();
    // Absent when a heartbeat is running already; false when the session ended.
    [[nodiscard]] QCoro::Task<std::optional<bool>> runSessionHeartbeat();
    [[nodiscard]] bool isHeartbeatRunning() const { return m_heartbeatRunning; }

private:
    AccountApiClient &m_api;
    AuthClient &m_auth;
    VaultSync &m_vault;
    bool m_heartbeatRunning = false;
};
