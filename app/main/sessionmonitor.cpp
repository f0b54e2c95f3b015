/*
 * Restores the stored session and then checks it on a repeating timer, writing the outcome into
 * the shared AuthProvider. Ticks do nothing until the monitor is both ready and started. Without a
 * gate, restore() goes offline and beat() returns at once.
 */
#include "main/sessionmonitor.h"

#include "platform/logging.h"
#include "platform/timersource.h"
#include "providers/authprovider.h"

#include <QPointer>

SessionMonitor::SessionMonitor(SessionGate *session, AuthProvider &auth, TimerSource &timers, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_auth(auth)
{
    timers.start(heartbeatInterval, true, this, [this] { QCoro::connect(beat(), this, [] {}); });
}

QCoro::Task<> SessionMonitor::restore()
{
    // The monitor may be destroyed while the coroutine is suspended, so members are touched after
    // a wait only if this pointer still holds.
    QPointer<SessionMonitor> self(this);
    if (m_session) {
        try {
            const SessionKeeper::Restored restored = co_await m_session->restoreSession();
            if (!self)
                co_return;
            if (restored.signedIn) {
                m_auth.setUserData(restored.username, restored.email, restored.userId);
                if (restored.hasSyncKey)
                    QCoro::connect(m_session->restoreCloudDataInBackground(), this, [] {});
                else
                    qCInfo(lcApp) << "Cloud encryption key missing on startup; keeping user signed in and "
                                     "skipping cloud restore.";
            } else {
                m_auth.continueOffline();
            }
        } catch (const std::exception &e) {
            qCWarning(lcApp) << "Session restore error:" << e.what();
            // A user who already counts as signed in stays so despite the error.
            if (self && !m_auth.isSignedIn())
                m_auth.continueOffline();
        }
    } else {
        m_auth.continueOffline();
    }
    if (self)
        m_ready = true;
}

QCoro::Task<> SessionMonitor::beat()
{
    // A tick that comes while an earlier heartbeat still waits is dropped, not queued.
    if (!m_session || !m_started || !m_ready || m_beating || !m_auth.isSignedIn())
        co_return;
    QPointer<SessionMonitor> self(this);
    m_beating = true;
    // Stays empty after an error, so a failed check does not sign the user out; only an explicit
    // false does.
    std::optional<bool> alive;
    try {
        alive = co_await m_session->runSessionHeartbeat();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Session heartbeat error:" << e.what();
    }
    if (!self)
        co_return;
    m_beating = false;
    // A locked app stays locked; the home screen after the unlock is the offline one.
    if (alive && !*alive) {
        m_auth.continueOffline();
        Q_EMIT sessionEnded();
    }
}
