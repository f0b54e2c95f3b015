#pragma once

#include "account/sessionkeeper.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <optional>

class AuthProvider;
class TimerSource;

// What the monitor asks of the signed-in session; the session keeper answers here.
class SessionGate
{
public:
    virtual ~SessionGate() = default;
    // The stored session, validated with the service; not signed in: offline.
    virtual QCoro::Task<SessionKeeper::Restored> restoreSession() = 0;
    virtual QCoro::Task<> restoreCloudDataInBackground() = 0;
    // Absent while one runs already; false when the service ended the session.
    virtual QCoro::Task<std::optional<bool>> runSessionHeartbeat() = 0;
};

// The signed-in session over the app's life: restored at start-up, then checked
// with the service every few seconds once started; a session the service ended
// makes the app offline.
class SessionMonitor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionMonitor)

public:
    static constexpr std::chrono::milliseconds heartbeatInterval{5000};

    // Without a gate every start is the offline vault.
    SessionMonitor(SessionGate *session, AuthProvider &auth, TimerSource &timers, QObject *parent = nullptr);

    // The stored session, or offline; ready afterwards, whatever happened.
    QCoro::Task<> restore();
    // Start-up went wrong before the restore: go on without one.
    void markReady() { m_ready = true; }
    [[nodiscard]] bool isReady() const { return m_ready; }
    // Heartbeats run from here on (start-up is over).
    void start() { m_started = true; }
    // One heartbeat, if started, signed in and none runs already.
    QCoro::Task<> beat();

Q_SIGNALS:
    // The service ended this device's session; the app is offline now.
    void sessionEnded();

private:
    SessionGate *m_session;
    AuthProvider &m_auth;
    bool m_ready = false;
    bool m_started = false;
    bool m_beating = false;
};
