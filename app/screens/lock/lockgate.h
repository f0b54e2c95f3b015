#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

// What the root and the lock screen ask of the app lock; the lock service answers
// here. `context` is the flow's owner: the lock's dialogs stop once it is gone.
class LockGate
{
public:
    virtual ~LockGate() = default;
    // The one-time explanation, and a PIN where the system offers no verification.
    virtual QCoro::Task<> ensureMandatoryLock(QPointer<QObject> context) = 0;
    // The system's verification first, the app PIN as fallback. True: unlocked.
    virtual QCoro::Task<bool> authenticateToUnlock(QPointer<QObject> context) = 0;
    virtual QCoro::Task<bool> authenticateWithPinOnly(QPointer<QObject> context) = 0;
    // Notes the moment of an unlock or of a move to the background.
    virtual void recordAppActivity() = 0;
    // A PIN is stored that this login cannot read: the lock screen explains the way
    // back instead of offering the PIN.
    [[nodiscard]] virtual bool isPinUnreadable() { return false; }
};
