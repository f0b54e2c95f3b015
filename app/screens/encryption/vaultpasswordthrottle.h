#pragma once

#include "lock/pinthrottle.h"
#include "services/securestorageservice.h"

#include <memory>

class Clock;
class HostInfo;
class PreferenceStore;
class RandomSource;

// Wrong vault passwords in a row wait as wrong PINs do: the same rule, counted apart
// from the PIN's under names of their own ("vault_password_..." for "app_pin_...").
// They stay in the "cvx1:" form, never sealed with the vault key: they must read at
// start, before the password has opened that key.
class VaultPasswordThrottle final
{
public:
    // `copy`: a second copy of the counters out of the preference file's reach.
    VaultPasswordThrottle(PreferenceStore &prefs, const HostInfo &host, RandomSource &random, const Clock &clock,
                          BackoffCopy *copy = nullptr);
    ~VaultPasswordThrottle();
    VaultPasswordThrottle(const VaultPasswordThrottle &) = delete;
    VaultPasswordThrottle &operator=(const VaultPasswordThrottle &) = delete;

    [[nodiscard]] qint64 remainingMs() { return m_throttle.remainingMs(); }
    void recordFailure() { m_throttle.recordFailure(); }
    void reset() { m_throttle.reset(); }

private:
    class RenamedStore;
    std::unique_ptr<RenamedStore> m_store;
    SecureStorageService m_secure;
    PinThrottle m_throttle;
};
