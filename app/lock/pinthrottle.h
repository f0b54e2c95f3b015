#pragma once

#include "storage/preferencekeys.h"

#include <QString>
#include <QtGlobal>

class Clock;
class SecureStorageService;

// Counts wrong app PINs in a row and says how long the next try must wait. Both
// values live in the protected preferences, so a restart does not end a wait.
class PinThrottle final
{
public:
    static constexpr auto failuresKey = PreferenceKeys::appPinFailedAttempts.name;
    static constexpr auto retryAtKey = PreferenceKeys::appPinRetryAt.name;
    // The 5th wrong PIN in a row starts the waits.
    static constexpr int failuresBeforeWaiting = 5;
    static constexpr qint64 firstWaitMs = 30'000;
    static constexpr qint64 longestWaitMs = 3'600'000;

    PinThrottle(SecureStorageService &secure, const Clock &clock);

    // The wait after `failures` wrong PINs in a row: none up to 4, 30 s after the
    // 5th, doubling with each further one, at most one hour.
    [[nodiscard]] static qint64 waitAfter(int failures);

    // Milliseconds until a PIN may be tried again; 0 when it may be now.
    [[nodiscard]] qint64 remainingMs();
    // One more wrong PIN: counts it and starts its wait.
    void recordFailure();
    // A right PIN: no count, no wait.
    void reset();

private:
    [[nodiscard]] int failures();

    SecureStorageService &m_secure;
    const Clock &m_clock;
};
