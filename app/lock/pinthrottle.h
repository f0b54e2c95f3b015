#pragma once

#include "platform/clock.h"
#include "storage/preferencekeys.h"

#include <QString>
#include <QtGlobal>
#include <optional>

class BackoffCopy;
class SecureStorageService;

// Counts wrong app PINs in a row and says how long the next try must wait. The
// values live in the protected preferences and, where one is given, in a second
// copy outside them, so a restart does not end a wait. A wait is timed on the wall
// clock and on the clock that counts from the computer's start: within one start of
// the computer, setting the wall clock forward does not shorten it. Of two copies
// the stricter counts; values that are there but cannot be read count as the
// longest wait, starting when they are found.
class PinThrottle final
{
public:
    static constexpr auto failuresKey = PreferenceKeys::appPinFailedAttempts.name;
    static constexpr auto retryAtKey = PreferenceKeys::appPinRetryAt.name;
    static constexpr auto retryAtBootKey = PreferenceKeys::appPinRetryAtBoot.name;
    // The 5th wrong PIN in a row starts the waits.
    static constexpr int failuresBeforeWaiting = 5;
    static constexpr qint64 firstWaitMs = 30'000;
    static constexpr qint64 longestWaitMs = 3'600'000;

    PinThrottle(SecureStorageService &secure, const Clock &clock, BackoffCopy *copy = nullptr);

    // The wait after `failures` wrong PINs in a row: none up to 4, 30 s after the
    // 5th, doubling with each further one, at most one hour.
    [[nodiscard]] static qint64 waitAfter(int failures);

    // Milliseconds until a PIN may be tried again; 0 when it may be now.
    [[nodiscard]] qint64 remainingMs();
    // One more wrong PIN: counts it and starts its wait.
    void recordFailure();
    // A right PIN: no count, no wait.
    void reset();

    // What one copy holds.
    struct State
    {
        int failures = 0;
        std::optional<qint64> retryAt;            // wall clock, ms since 1970 UTC
        std::optional<BootInstant> retryAtBoot;   // the same moment since the computer's start
        friend bool operator==(const State &, const State &) = default;
    };
    // The copy's text form: {"failures":5,"retry_at":...,"boot_id":"...","retry_at_boot":...}.
    [[nodiscard]] static QString toText(const State &state);
    // Absent when the text is not that form.
    [[nodiscard]] static std::optional<State> fromText(const QString &text);

private:
    // Absent: there, but not readable or not sound.
    [[nodiscard]] std::optional<State> loadPreferences();
    [[nodiscard]] std::optional<State> loadCopy();
    // The time left by one copy; a copy without a time of its own waits its full wait.
    [[nodiscard]] qint64 remainingOf(const State &state) const;
    // Both copies taken together, the stricter winning; saved back when they told
    // less than that (or could not be read), so the wait is fixed on both clocks.
    [[nodiscard]] State current();
    // A wait of `ms` starting now for `failures`.
    [[nodiscard]] State waitingFromNow(int failures, qint64 ms) const;
    bool save(const State &state);

    SecureStorageService &m_secure;
    const Clock &m_clock;
    BackoffCopy *m_copy;
};
