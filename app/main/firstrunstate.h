#pragma once

#include "storage/preferencekeys.h"

#include <QString>

class Messenger;
class PreferenceStore;
class RecordStore;
class SecureStorageService;

// Whether the consent and onboarding screens are still due: read once at start-up
// (an install that already holds a session or accounts has passed both) and stored
// as each is answered.
class FirstRunState final
{
public:
    static constexpr auto legalConsentKey = PreferenceKeys::legalConsentAccepted.name;
    static constexpr auto onboardingKey = PreferenceKeys::onboardingCompleted.name;

    // `messenger` says why an answer could not be kept; without one it is only logged.
    FirstRunState(PreferenceStore &prefs, SecureStorageService &secure, RecordStore &store, Messenger *messenger);

    // Reads both flags; on an earlier version's install both are stored as passed.
    // `inUse`: the vault is known to be in use (it is encrypted), whatever can be read.
    void load(bool inUse = false);
    [[nodiscard]] bool legalConsentAccepted() const { return m_legalConsentAccepted; }
    [[nodiscard]] bool onboardingCompleted() const { return m_onboardingCompleted; }
    // Store the answer; false (and a message bar) when it could not be kept, and
    // the screen then stays. Consent is passed at once; the onboarding only once
    // the lock is set up after it (setOnboardingCompleted).
    [[nodiscard]] bool acceptLegalConsent();
    [[nodiscard]] bool storeOnboardingCompleted();
    void setOnboardingCompleted() { m_onboardingCompleted = true; }

private:
    [[nodiscard]] bool isFirstRunInstall();
    [[nodiscard]] bool storeFlag(const char *key, const QString &failureText);

    PreferenceStore &m_prefs;
    SecureStorageService &m_secure;
    RecordStore &m_store;
    Messenger *m_messenger;
    bool m_legalConsentAccepted = true;
    bool m_onboardingCompleted = true;
};
