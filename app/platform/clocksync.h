#pragma once

#include <QCoro/QCoroTask>

// Whether the computer's clock is kept right by time synchronisation. Codes are
// only as right as the clock, so the home screen warns when it is known not to be.
enum class ClockSync { Unknown, Synchronised, NotSynchronised };

// Asks the system about its clock; never throws, Unknown when it cannot tell.
class ClockSyncSource
{
public:
    virtual ~ClockSyncSource() = default;
    virtual QCoro::Task<ClockSync> clockSync() = 0;
};
