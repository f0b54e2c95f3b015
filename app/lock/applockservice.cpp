#include "lock/applockservice.h"

#include "lock/biometricservice.h"
#include "lock/pinforms.h"
#include "lock/unreadablepin.h"
#include "platform/clock.h"
#include "platform/dialoghost.h"
#include "storage/preferencestore.h"

#include <algorithm>
#include <memory>

namespace {

// Deletes a form once the event loop is back: the dialog may still touch it while
// it closes.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// The one-time explanation of the mandatory lock; answers true.
struct LockIntroRequest
{
    static constexpr Ui::DialogKind kind = Ui::DialogKind::LockIntro;
    QString title = QStringLiteral("Corvantix uses secure unlock");
    QString text = QStringLiteral("When you open the app, use your device PIN, fingerprint, face unlock, or your "
                                  "Corvantix PIN to unlock your saved codes.");
    QString buttonText = QStringLiteral("Continue");

    [[nodiscard]] QVariantMap toArgs() const
    {
        return {{QStringLiteral("title"), title}, {QStringLiteral("text"), text},
                {QStringLiteral("buttonText"), buttonText}};
    }
};

// Where the computer can verify its user, the first PIN is set from the settings
// after that check; whoever is at the keyboard must not pick one here.
ConfirmRequest noPinNotice()
{
    ConfirmRequest notice;
    notice.title = QStringLiteral("No Corvantix PIN");
    notice.text = QStringLiteral("No Corvantix PIN is set yet. Unlock with your computer's password, then set a PIN "
                                 "in Settings.");
    notice.cancelLabel = QString();
    notice.confirmLabel = QStringLiteral("OK");
    return notice;
}

// A PIN is stored that this login cannot read: no dialog may set another in its place.
ConfirmRequest unreadablePinNotice()
{
    ConfirmRequest notice;
    notice.title = UnreadablePin::title();
    notice.text = QStringList{UnreadablePin::text(), UnreadablePin::waysBack().join(u' ')}.join(u"\n\n");
    notice.cancelLabel = QString();
    notice.confirmLabel = QStringLiteral("OK");
    return notice;
}

bool isYes(const QVariant &answer)
{
    return answer.typeId() == QMetaType::Bool && answer.toBool();
}

} // namespace

AppLockService::AppLockService(BiometricService &biometric, PreferenceStore &prefs, const Clock &clock,
                               DialogHost &dialogs)
    : m_biometric(biometric), m_prefs(prefs), m_clock(clock), m_dialogs(dialogs)
{
}

bool AppLockService::isPinUnreadable() const
{
    return m_biometric.isAppPinUnreadable();
}

BiometricService &AppLockService::biometric()
{
    return m_biometric;
}

// The service usually lives in the context's owner, so nothing of `this` is touched
// once the context is gone.
QCoro::Task<> AppLockService::ensureMandatoryLock(QPointer<QObject> context)
{
    if (!context)
        co_return;
    co_await _showMandatoryLockIntroIfNeeded(context);
    if (!context)
        co_return;
    const bool system = co_await m_biometric.canUseSystemAuthentication();
    // A PIN this login cannot read is still the owner's: the lock screen explains.
    if (!context || system || m_biometric.hasAppPin() || m_biometric.isAppPinUnreadable())
        co_return;
    (void)co_await _showForceSetAppPinDialog(context);
}

QCoro::Task<bool> AppLockService::authenticateToUnlock(QPointer<QObject> context)
{
    const bool system = co_await m_biometric.canUseSystemAuthentication();
    if (!context)
        co_return false;
    bool systemAvailable = system;
    if (system) {
        const BiometricService::DeviceCheck check = co_await m_biometric.checkWithDeviceSystem();
        if (!context)
            co_return false;
        if (check == BiometricService::DeviceCheck::Verified)
            co_return true;
        // No agent could ask: the computer offers no check at this moment.
        systemAvailable = check != BiometricService::DeviceCheck::Unavailable;
    }
    // Unavailable, refused or failed: the PIN decides.
    const bool hasPin = m_biometric.hasAppPin();
    if (hasPin)
        co_return co_await m_biometric.authenticateWithAppPin(context);
    co_return co_await _unlockWithoutPin(context, systemAvailable);
}

QCoro::Task<bool> AppLockService::authenticateWithPinOnly(QPointer<QObject> context)
{
    const bool hasPin = m_biometric.hasAppPin();
    if (!context)
        co_return false;
    if (hasPin)
        co_return co_await m_biometric.authenticateWithAppPin(context);
    const bool system = co_await m_biometric.canUseSystemAuthentication();
    if (!context)
        co_return false;
    co_return co_await _unlockWithoutPin(context, system);
}

QCoro::Task<bool> AppLockService::_unlockWithoutPin(QPointer<QObject> context, bool systemAvailable)
{
    if (m_biometric.isAppPinUnreadable()) {
        ConfirmRequest notice = unreadablePinNotice();
        (void)co_await m_dialogs.confirm(std::move(notice));
        co_return false;
    }
    if (systemAvailable) {
        // The computer's own check is the stronger proof and the only way in here.
        ConfirmRequest notice = noPinNotice();
        (void)co_await m_dialogs.confirm(std::move(notice));
        co_return false;
    }
    // Neither a PIN nor the computer's check: the first PIN may be created here.
    const bool stored = co_await _showForceSetAppPinDialog(context);
    if (!context || !stored)
        co_return false;
    // Also a PIN created just now must be entered.
    co_return co_await m_biometric.authenticateWithAppPin(context);
}

QCoro::Task<bool> AppLockService::setupAppPinFromSettings(QPointer<QObject> context)
{
    const bool hasPin = m_biometric.hasAppPin();
    if (!context)
        co_return false;
    if (m_biometric.isAppPinUnreadable()) {
        // Nothing to confirm against, and nothing may replace it.
        ConfirmRequest notice = unreadablePinNotice();
        (void)co_await m_dialogs.confirm(std::move(notice));
        co_return false;
    }
    if (!hasPin) {
        // No current PIN to confirm: where the computer can verify its user, that
        // check comes before a first PIN is chosen.
        const bool system = co_await m_biometric.canUseSystemAuthentication();
        if (!context)
            co_return false;
        if (system) {
            const BiometricService::DeviceCheck check = co_await m_biometric.checkWithDeviceSystem();
            if (!context || check == BiometricService::DeviceCheck::Refused)
                co_return false;
        }
    }
    const std::unique_ptr<ChangePinForm, DeleteLater> form(new ChangePinForm(m_biometric, hasPin, context));
    const Ui::DialogKind kind = Ui::DialogKind::ChangePin;
    QObject *formObject = form.get();
    const QVariant answer = co_await m_dialogs.showForm(kind, formObject);
    if (!context)
        co_return false;
    co_return isYes(answer);
}

void AppLockService::recordAppActivity()
{
    m_prefs.setInt(QString::fromLatin1(lastActiveKey), m_clock.nowMs());
}

std::chrono::minutes AppLockService::autoLockAfter() const
{
    const qint64 stored = m_prefs.getInt(QString::fromLatin1(autoLockKey)).value_or(0);
    const bool known = std::find(autoLockChoices.cbegin(), autoLockChoices.cend(), stored) != autoLockChoices.cend();
    return std::chrono::minutes(known ? stored : 0);
}

bool AppLockService::setAutoLockAfter(std::chrono::minutes after)
{
    if (std::find(autoLockChoices.cbegin(), autoLockChoices.cend(), after.count()) == autoLockChoices.cend())
        return false;
    return m_prefs.setInt(QString::fromLatin1(autoLockKey), after.count());
}

int AppLockService::clipboardClearSeconds() const
{
    const auto &key = PreferenceKeys::clipboardClearSeconds;
    const qint64 stored = m_prefs.getInt(key.key()).value_or(key.whenAbsent);
    const bool known = std::find(clipboardClearChoices.cbegin(), clipboardClearChoices.cend(), stored)
        != clipboardClearChoices.cend();
    return int(known ? stored : key.whenAbsent);
}

bool AppLockService::setClipboardClearSeconds(int seconds)
{
    if (std::find(clipboardClearChoices.cbegin(), clipboardClearChoices.cend(), seconds) == clipboardClearChoices.cend())
        return false;
    return m_prefs.setInt(PreferenceKeys::clipboardClearSeconds.key(), seconds);
}

QCoro::Task<> AppLockService::_showMandatoryLockIntroIfNeeded(QPointer<QObject> context)
{
    if (!context || m_prefs.getBool(QString::fromLatin1(introShownKey)).value_or(false))
        co_return;
    LockIntroRequest intro;
    (void)co_await m_dialogs.show(std::move(intro));
    // An owner that went away took the service with it; the intro shows again next time.
    if (!context)
        co_return;
    m_prefs.setBool(QString::fromLatin1(introShownKey), true);
}

QCoro::Task<bool> AppLockService::_showForceSetAppPinDialog(QPointer<QObject> context)
{
    if (!context || m_biometric.isAppPinUnreadable())
        co_return false;
    const std::unique_ptr<CreatePinForm, DeleteLater> form(new CreatePinForm(m_biometric, context));
    const Ui::DialogKind kind = Ui::DialogKind::CreatePin;
    QObject *formObject = form.get();
    const QVariant answer = co_await m_dialogs.showForm(kind, formObject);
    if (!context)
        co_return false;
    co_return isYes(answer);
}
