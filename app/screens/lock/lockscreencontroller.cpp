/*
 * Runs an unlock attempt as a single coroutine shared by both buttons: ask the gate, wait for a
 * frame, run the optional after-unlock step, then report. An exception at any of these steps
 * counts as a failed attempt.
 */
#include "screens/lock/lockscreencontroller.h"

#include "lock/unreadablepin.h"
#include "platform/logging.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

LockScreenController::LockScreenController(LockGate &lock, FrameWait endOfFrame, const HostInfo *host,
                                           QObject *parent)
    : QObject(parent)
    , m_lock(lock)
    , m_endOfFrame(std::move(endOfFrame))
    , m_host(host)
{
}

QString LockScreenController::pinProblemTitle()
{
    return UnreadablePin::title();
}

QString LockScreenController::pinProblemText()
{
    return UnreadablePin::text();
}

QStringList LockScreenController::waysBack()
{
    return UnreadablePin::waysBack();
}

QString LockScreenController::thisLogin() const
{
    // The host is not owned, so it must stay valid while this can be called.
    return m_host ? UnreadablePin::thisLogin(*m_host) : QString();
}

void LockScreenController::unlock()
{
    QCoro::connect(_unlock(false), this, [] {});
}

void LockScreenController::unlockWithPin()
{
    QCoro::connect(_unlock(true), this, [] {});
}

QCoro::Task<> LockScreenController::_unlock(bool pinOnly)
{
    // The flag is set before the first suspension, so a second tap during a prompt ends here.
    if (m_unlocking)
        co_return;
    m_unlocking = true;
    Q_EMIT unlockingChanged();
    QPointer<LockScreenController> self(this);
    bool passed = false;
    try {
        // A named argument: GCC 12 mishandles temporaries across a suspension.
        QPointer<QObject> context = this;
        if (pinOnly)
            passed = co_await m_lock.authenticateWithPinOnly(std::move(context));
        else
            passed = co_await m_lock.authenticateToUnlock(std::move(context));
        if (self) {
            // Unlock once the frame under way is drawn, so the prompt's last frame
            // never shows the vault.
            if (m_endOfFrame)
                co_await m_endOfFrame();
            else
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        // The frame wait was another suspension, so the controller is checked again before its
        // members are used.
        if (self && passed && m_afterUnlock)
            co_await m_afterUnlock();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Unlock error:" << e.what();
        // Also covers a throwing after-unlock step: the verification passed, yet the app stays
        // locked.
        passed = false;
    }
    if (!self)
        co_return;
    if (passed) {
        // The activity is noted before unlocked goes out. Members are still used below, so a slot
        // must not delete this controller immediately.
        m_lock.recordAppActivity();
        Q_EMIT unlocked();
    }
    m_unlocking = false;
    Q_EMIT unlockingChanged();
    Q_EMIT pinStateChanged();
}
