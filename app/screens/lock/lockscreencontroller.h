#pragma once

#include "screens/lock/lockgate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The lock screen: one unlock attempt at a time, with the system's verification or
// the app PIN only; tells the root when the app is unlocked.
class LockScreenController final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the root")
    Q_DISABLE_COPY_MOVE(LockScreenController)
    Q_PROPERTY(bool unlocking READ isUnlocking NOTIFY unlockingChanged)

public:
    // Resumes once the frame being prepared has been drawn.
    using FrameWait = std::function<QCoro::Task<>()>;

    LockScreenController(LockGate &lock, FrameWait endOfFrame, QObject *parent = nullptr);

    // Runs after a passed unlock, before `unlocked`, while the screen still shows it
    // busy: what could only be read once the unlock opened the vault.
    using AfterUnlock = std::function<QCoro::Task<>()>;
    void setAfterUnlock(AfterUnlock afterUnlock) { m_afterUnlock = std::move(afterUnlock); }

    // The screen's two actions.
    Q_INVOKABLE void unlock();
    Q_INVOKABLE void unlockWithPin();
    QCoro::Task<> _unlock(bool pinOnly);

    [[nodiscard]] bool isUnlocking() const { return m_unlocking; }

Q_SIGNALS:
    // Emitted before unlocking turns false.
    void unlocked();
    void unlockingChanged();

private:
    LockGate &m_lock;
    FrameWait m_endOfFrame;
    AfterUnlock m_afterUnlock;
    bool m_unlocking = false;
};
