#pragma once

#include "platform/clocksync.h"

#include <QDBusConnection>

// The clock's synchronisation as systemd's time service reports it: the
// NTPSynchronized property of org.freedesktop.timedate1 on the system bus. No
// network is used; without the service or a bus the answer is Unknown, logged once.
class TimedateClockSync final : public ClockSyncSource
{
public:
    // A missing service can make the bus try to start it; the home screen does not wait long.
    static constexpr int timeoutMs = 5'000;

    // Over the system bus.
    TimedateClockSync();
    // Over `bus`, which stands in for the system bus (tests run a private one).
    explicit TimedateClockSync(QDBusConnection bus);

    QCoro::Task<ClockSync> clockSync() override;

private:
    void logUnknownOnce(const QString &why);

    QDBusConnection m_bus;
    bool m_loggedUnknown = false;
};
