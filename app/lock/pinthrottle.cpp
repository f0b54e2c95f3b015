/*
 * Keeps the count of wrong PINs and the clock time of the next try in secure storage only, so each
 * call works from the stored values. recordFailure() raises the count and derives the retry time
 * from it; remainingMs() checks that time against both the clock and the count; reset() removes
 * the two.
 */
#include "lock/pinthrottle.h"

#include "platform/clock.h"
#include "platform/logging.h"
#include "services/securestorageservice.h"

#include <algorithm>
#include <optional>

namespace {

// Far past any wait; keeps the count and the shift below in range.
constexpr int failureCap = 1000;

// Missing text and text that is no whole number both give nullopt, which callers take as a count
// of 0 or no wait.
std::optional<qint64> readNumber(SecureStorageService &secure, const char *key)
{
    const std::optional<QString> text = secure.read(QString::fromLatin1(key));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool writeNumber(SecureStorageService &secure, const char *key, qint64 value)
{
    return secure.write(QString::fromLatin1(key), QString::number(value));
}

} // namespace

PinThrottle::PinThrottle(SecureStorageService &secure, const Clock &clock) : m_secure(secure), m_clock(clock)
{
}

qint64 PinThrottle::waitAfter(int failures)
{
    if (failures < failuresBeforeWaiting)
        return 0;
    // 30 s doubled 7 times is past the hour already.
    const int doublings = std::min(failures - failuresBeforeWaiting, 7);
    // 7 failures: 30 s << 2 = 120 s. 12 failures: 30 s << 7 = 3840 s, cut to 3600 s.
    return std::min(firstWaitMs << doublings, longestWaitMs);
}

int PinThrottle::failures()
{
    // Clamped while still 64-bit, so the cast to int cannot change the value.
    return static_cast<int>(std::clamp<qint64>(readNumber(m_secure, failuresKey).value_or(0), 0, failureCap));
}

qint64 PinThrottle::remainingMs()
{
    const std::optional<qint64> retryAt = readNumber(m_secure, retryAtKey);
    if (!retryAt)
        return 0;
    const qint64 now = m_clock.nowMs();
    const qint64 left = *retryAt - now;
    if (left <= 0)
        return 0;
    const qint64 wait = waitAfter(failures());
    if (left <= wait)
        return left;
    // Longer than the count allows: the clock went back. The wait starts again from
    // now rather than lasting until the old time comes round.
    if (wait > 0 && !writeNumber(m_secure, retryAtKey, now + wait))
        qCWarning(lcApp) << "Could not save the time of the next PIN try";
    return wait;
}

void PinThrottle::recordFailure()
{
    const int count = std::min(failures() + 1, failureCap);
    bool saved = writeNumber(m_secure, failuresKey, count);
    const qint64 wait = waitAfter(count);
    // The write stands left of && so that it runs even when saving the count failed.
    if (wait > 0)
        saved = writeNumber(m_secure, retryAtKey, m_clock.nowMs() + wait) && saved;
    if (!saved)
        qCWarning(lcApp) << "Could not save the count of wrong PINs";
}

void PinThrottle::reset()
{
    // Removed before the test below, so a failure here does not skip the other key.
    const bool removed = m_secure.remove(QString::fromLatin1(failuresKey));
    if (!m_secure.remove(QString::fromLatin1(retryAtKey)) || !removed)
        qCWarning(lcApp) << "Could not clear the count of wrong PINs";
}
