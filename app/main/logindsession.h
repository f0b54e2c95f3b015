#pragma once

#include "platform/desktopsession.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QString>

// The desktop session as systemd-logind tells it on the system bus: the session's
// Lock signal (the screen locker engaged, or `loginctl lock-session`) and the
// manager's PrepareForSleep(true) just before suspend or hibernation.
class LogindSession final : public DesktopSession
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogindSession)

public:
    static constexpr int timeoutMs = 5'000;

    // Over the system bus, for the session XDG_SESSION_ID names, else this process's.
    explicit LogindSession(QObject *parent = nullptr);
    // Over `bus`, which stands in for the system bus (tests run a private one);
    // `sessionId` empty: the session is looked up by this process's id.
    LogindSession(QDBusConnection bus, QString sessionId, QObject *parent = nullptr);

    // Follows sleep at once, then finds this session's object and follows its Lock.
    // False when there is no bus or logind knows no session for this process (then
    // only the session lock is missed).
    QCoro::Task<bool> start();
    // The session object followed; empty until start found it.
    [[nodiscard]] QString sessionPath() const { return m_sessionPath; }

private Q_SLOTS:
    void onLock();
    void onPrepareForSleep(bool starting);

private:
    QDBusConnection m_bus;
    QString m_sessionId;
    QString m_sessionPath;
};
