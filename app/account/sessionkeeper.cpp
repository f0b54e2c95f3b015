/*
 * Restores the stored session at start-up and keeps checking it afterwards. A stored token leads
 * to a time-limited validation, then to the identity, the sync key and the move of older local
 * accounts; the result tells the caller whether a cloud restore is worth starting. Errors from the
 * service calls are logged and do not by themselves end the session.
 */
#include "account/sessionkeeper.h"

#include "account/accountapiclient.h"
#include "account/authclient.h"
#include "account/synclog.h"
#include "account/vaultsync.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "storage/preferencekeys.h"

#include <QCoroTimer>
#include <QTimer>

#include <memory>

SessionKeeper::SessionKeeper(AccountApiClient &api, AuthClient &auth, VaultSync &vault)
    : m_api(api), m_auth(auth), m_vault(vault)
{
}

QCoro::Task<SessionKeeper::Restored> SessionKeeper::restoreSession()
{
    Restored restored;
    SecureStorageService &storage = m_api.deps().secureStorage;
    try {
        const std::optional<QString> token = storage.read(PreferenceKeys::accessToken.key());
        if (!token || token->isEmpty())
            co_return restored;
        const std::optional<QString> email = storage.read(PreferenceKeys::userEmail.key());
        const std::optional<QString> user = storage.read(PreferenceKeys::currentUser.key());
        const std::optional<QString> userId = storage.read(PreferenceKeys::userId.key());

        const bool valid = co_await validateWithinStartupWait();
        if (!valid) {
            co_await m_auth.logout(false);
            co_return restored;
        }
        m_api.deps().otp.clearCachedUserId();
        restored.signedIn = true;
        restored.username = user.value_or(QString());
        restored.email = email.value_or(QString());
        restored.userId = userId.value_or(QString());
        restored.hasSyncKey = m_api.keys().restore();
        // Has its own catch, so a failed migration is logged as such and leaves the restored
        // fields as they are.
        try {
            m_vault.migrateLegacyLocalAccounts();
        } catch (const std::exception &error) {
            qCWarning(lcSync) << "Local account migration restore error:" << error.what();
        }
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Session restore error:" << error.what();
        // The token is read again because a step above may have removed it. Without one the result
        // falls back to signed out; with one, the fields filled so far are returned.
        const std::optional<QString> token = storage.read(PreferenceKeys::accessToken.key());
        if (!token || token->isEmpty())
            restored = Restored{};
    }
    co_return restored;
}

QCoro::Task<bool> SessionKeeper::validateWithinStartupWait()
{
    // Timer and answer are shared with the callback, which may run long after this method has
    // returned on a time-out.
    auto wake = std::make_shared<QTimer>();
    wake->setSingleShot(true);
    auto answer = std::make_shared<std::optional<bool>>();
    QCoro::connect(m_auth.validateCurrentSession(), wake.get(), [wake, answer](bool alive) {
        *answer = alive;
        // Restarting at 0 ends the wait early: an answer after 200 ms does not sit out the 3000
        // ms.
        wake->start(0);
    });
    // A validation that finished without suspending has answered already; starting the timer here
    // would replace its 0 by the full wait.
    if (!answer->has_value()) {
        wake->start(m_startupWait);
        co_await *wake;   // its time-out, or the answer restarting it at 0
    }
    if (!answer->has_value())
        qCInfo(lcSync) << "The account service did not confirm the session in time; keeping it";
    co_return answer->value_or(true);
}

QCoro::Task<> SessionKeeper::restoreCloudDataInBackground()
{
    try {
        if (m_vault.isSyncEnabled())
            co_await m_vault.downloadAndMergeAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Background cloud restore error:" << error.what();
    }
}

QCoro::Task<std::optional<bool>> SessionKeeper::runSessionHeartbeat()
{
    if (m_heartbeatRunning)
        co_return std::nullopt;
    m_heartbeatRunning = true;
    // Stays true when the heartbeat throws: an error is no proof that the session ended.
    bool alive = true;
    try {
        alive = co_await m_auth.heartbeatSession();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Session heartbeat error:" << error.what();
    }
    m_heartbeatRunning = false;
    co_return alive;
}
