#pragma once

#include "lock/pinthrottle.h"
#include "storage/preferencekeys.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class BackoffCopy;
class Clock;
class DialogHost;
class PreferenceStore;
class RandomSource;
class SecureStorageService;
class UserVerifier;

// The low half of the app lock: hashes, stores and checks the app PIN (wrong ones
// in a row make the next try wait), asks for it in the "Enter PIN" dialog, and wraps
// the system's user verification. No policy.
class BiometricService final
{
public:
    static constexpr auto pinHashKey = PreferenceKeys::appPinHash.name;
    static constexpr auto pinEnabledKey = PreferenceKeys::appPinEnabled.name;

    // What a typed PIN came to.
    enum class PinAttempt { Accepted, Refused, Waiting };

    // `backoffCopy`: a second home for the wrong-PIN counters, when there is one.
    BiometricService(UserVerifier &verifier, SecureStorageService &secure, PreferenceStore &prefs,
                     DialogHost &dialogs, RandomSource &random, const Clock &clock,
                     BackoffCopy *backoffCopy = nullptr);

    // True when "app_pin_hash" holds a non-empty value.
    [[nodiscard]] bool hasAppPin() const;
    // True when a PIN is stored that cannot be read on this login (set under another
    // user name, host name or home folder, or damaged). hasAppPin() is false then,
    // yet the owner's PIN is still there and must not be replaced.
    [[nodiscard]] bool isAppPinUnreadable() const;
    // Stores a fresh "pinv1:" hash of `pin` (as given: callers trim). False when the
    // hash could not be stored, or a PIN that cannot be read is in the way: the PIN
    // is not set then.
    [[nodiscard]] bool setAppPin(const QString &pin);
    // Checks `pin` against the stored value; a matching legacy plain PIN is upgraded.
    // Counts nothing: the dialogs go through attemptAppPin.
    [[nodiscard]] bool verifyAppPin(const QString &pin);
    // A PIN the user typed: refused unchecked while a wait runs; otherwise checked,
    // a wrong one counted, a right one clearing the count.
    [[nodiscard]] PinAttempt attemptAppPin(const QString &pin);
    // Milliseconds until a typed PIN is checked again; 0 when it is now.
    [[nodiscard]] qint64 pinRetryDelayMs();

    // "pinv1:<Base64 16-byte salt>:<Base64 SHA-256(salt + UTF-8 PIN)>", new salt each call.
    [[nodiscard]] QString _hashPin(const QString &pin);
    // False for any malformed value, including bad Base64 (logged once per process).
    [[nodiscard]] bool _verifyHashedPin(const QString &pin, const QString &stored) const;
    // Visits every byte when the lengths agree, so the time does not tell where they differ.
    [[nodiscard]] static bool _constantTimeEquals(QByteArrayView a, QByteArrayView b);

    // The "Enter PIN" dialog; true only once a correct PIN was entered. False at once,
    // or after the dialog, when `context` is gone.
    QCoro::Task<bool> authenticateWithAppPin(QPointer<QObject> context);
    // The system's support query; any error gives false.
    QCoro::Task<bool> isDeviceAuthenticationAvailable();
    // The same answer, under the name the lock policy uses.
    QCoro::Task<bool> canUseSystemAuthentication();
    // The system's own prompt; errors and cancelling give false (logged at debug level).
    QCoro::Task<bool> authenticateWithDeviceSystem();

    // What the system's prompt came to. Unavailable: no authentication agent could
    // ask; every other failure (a timeout included) counts as refused.
    enum class DeviceCheck { Verified, Refused, Unavailable };
    QCoro::Task<DeviceCheck> checkWithDeviceSystem();

private:
    [[nodiscard]] QString storedPin() const;

    UserVerifier &m_verifier;
    SecureStorageService &m_secure;
    PreferenceStore &m_prefs;
    DialogHost &m_dialogs;
    RandomSource &m_random;
    PinThrottle m_throttle;
};
