/*
 * Works out whether the consent and onboarding gates are still due and stores each answer. load
 * has to run first, because until then both flags read as passed. A flag found in the preferences
 * decides for itself; a missing one is judged by signs of earlier use, namely stored session
 * values or accounts. Both answers are saved through storeFlag, whose false keeps the caller from
 * passing the gate.
 */
#include "main/firstrunstate.h"

#include "platform/logging.h"
#include "platform/messenger.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"
#include "storage/recordstore.h"
#include "storage/storeerror.h"

FirstRunState::FirstRunState(PreferenceStore &prefs, SecureStorageService &secure, RecordStore &store,
                             Messenger *messenger)
    : m_prefs(prefs)
    , m_secure(secure)
    , m_store(store)
    , m_messenger(messenger)
{
}

void FirstRunState::load(bool inUse)
{
    const QString consentKey = QString::fromLatin1(legalConsentKey);
    const QString onboardKey = QString::fromLatin1(onboardingKey);
    const std::optional<bool> consent = m_prefs.getBool(consentKey);
    const std::optional<bool> onboarded = m_prefs.getBool(onboardKey);
    // An encrypted vault's names and tokens may not open yet; it is in use all the same.
    const bool firstRun = !inUse && isFirstRunInstall();
    // A stored value wins, even a stored false. With nothing stored, a fresh install gives false
    // and the screen is due, while an install with accounts gives true.
    m_legalConsentAccepted = consent.value_or(!firstRun);
    m_onboardingCompleted = onboarded.value_or(!firstRun);
    // Users of earlier versions never see these screens.
    if (!firstRun) {
        // Only a missing flag is written, so a consent stored as false is not turned into an
        // agreement.
        if (!consent)
            m_prefs.setBool(consentKey, true);
        if (!onboarded)
            m_prefs.setBool(onboardKey, true);
    }
}

bool FirstRunState::acceptLegalConsent()
{
    if (!storeFlag(legalConsentKey, QStringLiteral("Your agreement could not be saved. Check that Corvantix can "
                                                   "write to its data folder, then try again.")))
        return false;
    // Reached only once the flag is stored, so a failed save leaves the consent still due.
    m_legalConsentAccepted = true;
    return true;
}

bool FirstRunState::storeOnboardingCompleted()
{
    return storeFlag(onboardingKey, QStringLiteral("The setup could not be saved. Check that Corvantix can write "
                                                   "to its data folder, then try again."));
}

bool FirstRunState::isFirstRunInstall()
{
    for (const PreferenceKeys::TextKey *key :
         {&PreferenceKeys::accessToken, &PreferenceKeys::currentUser, &PreferenceKeys::localVaultUser}) {
        const std::optional<QString> value = m_secure.read(key->key());
        // A value that is present but empty is no sign of earlier use.
        if (value && !value->isEmpty())
            return false;
    }
    if (m_store.openBox(QStringLiteral("otp_accounts")).size() > 0)
        return false;
    // If this box fails to open, the failure is logged and the install still counts as a first
    // run.
    try {
        if (m_store.openBox(QStringLiteral("otp_accounts_default")).size() > 0)
            return false;
    } catch (const StoreError &e) {
        qCWarning(lcApp) << "First-run default vault check failed:" << e.message();
    }
    return true;
}

bool FirstRunState::storeFlag(const char *key, const QString &failureText)
{
    // Stays false if setBool throws, so an exception and a plain refusal lead to the same message
    // and the same result.
    bool stored = false;
    try {
        stored = m_prefs.setBool(QString::fromLatin1(key), true);
    } catch (const std::exception &e) {
        qCWarning(lcApp).noquote()
            << QStringLiteral("Saving %1 failed: %2").arg(QLatin1String(key), QString::fromUtf8(e.what()));
    }
    if (stored)
        return true;
    // Passing the gate unsaved would show it again at the next start, after the
    // user had gone on: it stays until its answer is kept.
    qCWarning(lcApp).noquote() << QStringLiteral("Could not save %1; the screen stays").arg(QLatin1String(key));
    if (m_messenger) {
        Message message = Message::error(failureText);
        message.durationMs = 6000;
        m_messenger->show(std::move(message));
    }
    return false;
}
