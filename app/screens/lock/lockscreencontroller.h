#pragma once

#include "screens/lock/lockgate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class HostInfo;

// The lock screen: one unlock attempt at a time, with the system's verification or
// the app PIN only; tells the root when the app is unlocked.
class LockScreenController final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the root")
    Q_DISABLE_COPY_MOVE(LockScreenController)
    Q_PROPERTY(bool unlocking READ isUnlocking NOTIFY unlockingChanged)
    // A stored PIN this login cannot read: no PIN is offered, the screen says why
    // and how to get back in.
    Q_PROPERTY(bool pinUnreadable READ isPinUnreadable NOTIFY pinStateChanged)
    Q_PROPERTY(QString pinProblemTitle READ pinProblemTitle CONSTANT)
    Q_PROPERTY(QString pinProblemText READ pinProblemText CONSTANT)
    Q_PROPERTY(QStringList waysBack READ waysBack CONSTANT)
    Q_PROPERTY(QString thisLogin READ thisLogin CONSTANT)

public:
    // Resumes once the frame being prepared has been drawn.
    using FrameWait = std::function<QCoro::Task<>()>;

    // `host`: the login's names, shown beside the ways back; may be absent.
    LockScreenController(LockGate &lock, FrameWait endOfFrame, const HostInfo *host = nullptr,
                         QObject *parent = nullptr);

    // Runs after a passed unlock, before `unlocked`, while the screen still shows it
    // busy: what could only be read once the unlock opened the vault.
    using AfterUnlock = std::function<QCoro::Task<>()>;
    void setAfterUnlock(AfterUnlock afterUnlock) { m_afterUnlock = std::move(afterUnlock); }

    // The screen's two actions.
    Q_INVOKABLE void unlock();
    Q_INVOKABLE void unlockWithPin();
    QCoro::Task<> _unlock(bool pinOnly);

    [[nodiscard]] bool isUnlocking() const { return m_unlocking; }
    [[nodiscard]] bool isPinUnreadable() const { return m_lock.isPinUnreadable(); }
    [[nodiscard]] static QString pinProblemTitle();
    [[nodiscard]] static QString pinProblemText();
    [[nodiscard]] static QStringList waysBack();
    // The user, computer and home folder of this login; empty without a host.
    [[nodiscard]] QString thisLogin() const;

Q_SIGNALS:
    // Emitted before unlocking turns false.
    void unlocked();
    void unlockingChanged();
    // The stored PIN may read differently after an attempt (e.g. one was set meanwhile).
    void pinStateChanged();

private:
    LockGate &m_lock;
    FrameWait m_endOfFrame;
    const HostInfo *m_host;
    AfterUnlock m_afterUnlock;
    bool m_unlocking = false;
};
