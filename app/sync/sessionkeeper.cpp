/*
 * Restores a stored session at start-up, fetches the cloud data that belongs to it and checks
 * whether it is still alive, turning exceptions from the sync client into log lines.
 * restoreSession reports through a Restored value and leaves the account download to
 * restoreCloudDataInBackground, which runs it only while sync is enabled. When validation fails,
 * the sign-out goes through the sync client, without notifying the service.
 */
#include "sync/sessionkeeper.h"

#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "sync/synclog.h"
#include "sync/syncservice.h"

SessionKeeper::SessionKeeper(SyncService &sync, SecureStorageService &storage, OTPService &otp)
    : m_sync(sync), m_storage(storage), m_otp(otp)
{
}

QCoro::Task<SessionKeeper::Restored> SessionKeeper::restoreSession()
{
    Restored restored;
    try {
        const std::optional<QString> token = m_storage.read(QStringLiteral("access_token"));
        if (!token || token->isEmpty())
            co_return restored;
        const std::optional<QString> email = m_storage.read(QStringLiteral("user_email"));
        const std::optional<QString> user = m_storage.read(QStringLiteral("current_user"));
        const std::optional<QString> userId = m_storage.read(QStringLiteral("user_id"));

        // An unreachable service counts as valid here, so starting offline keeps the user signed
        // in.
        const bool valid = co_await m_sync.validateCurrentSession();
        if (!valid) {
            co_await m_sync.logout(false);
            co_return restored;
        }
        m_otp.clearCachedUserId();
        restored.signedIn = true;
        restored.username = user.value_or(QString());
        restored.email = email.value_or(QString());
        restored.userId = userId.value_or(QString());
        restored.hasSyncKey = m_sync.restoreEncryptionKey();
        try {
            m_sync.migrateLegacyLocalAccounts();
        } catch (const std::exception &error) {
            qCWarning(lcSync) << "Local account migration restore error:" << error.what();
        }
        if (!restored.hasSyncKey)
            qCInfo(lcSync) << "Cloud encryption key missing on startup; keeping user signed in and skipping cloud restore.";
    } catch (const std::exception &error) {
        // The error may have come after some fields were filled. They are kept while an access
        // token is still stored and reset otherwise.
        qCWarning(lcSync) << "Session restore error:" << error.what();
        const std::optional<QString> token = m_storage.read(QStringLiteral("access_token"));
        if (!token || token->isEmpty())
            restored = Restored{};
    }
    co_return restored;
}

QCoro::Task<> SessionKeeper::restoreCloudDataInBackground()
{
    try {
        if (m_sync.isSyncEnabled())
            co_await m_sync.downloadAndMergeAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Background cloud restore error:" << error.what();
    }
}

QCoro::Task<std::optional<bool>> SessionKeeper::runSessionHeartbeat()
{
    // A call made while another heartbeat is suspended gets nullopt, which means neither alive nor
    // ended.
    if (m_heartbeatRunning)
        co_return std::nullopt;
    m_heartbeatRunning = true;
    // Stays true when the call throws, so an error is not taken for an ended session.
    bool alive = true;
    try {
        alive = co_await m_sync.heartbeatSession();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Session heartbeat error:" << error.what();
    }
    m_heartbeatRunning = false;
    co_return alive;
}
