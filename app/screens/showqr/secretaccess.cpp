/*
 * Keeps two flags, revealed and advanced shown, and guards the first with an asynchronous check.
 * reveal() and toggleAdvanced() start coroutines that end in the setters, which signal only real
 * changes. The advanced value needs the reveal first, so its toggle runs the same check when
 * nothing is revealed yet. hideSensitive() clears both flags without a check.
 */
#include "screens/showqr/secretaccess.h"

#include "lock/applockservice.h"
#include "screens/showqr/showqrnotice.h"

#include <QPointer>

SecretAccess::SecretAccess(AppLockService &lock, Messenger &messenger, QObject *parent)
    : QObject(parent)
    , m_messenger(messenger)
{
    // The app PIN only: the system's verification is not offered here.
    m_authenticate = [lock = &lock, self = QPointer<QObject>(this)]() -> QCoro::Task<bool> {
        return lock->authenticateWithPinOnly(self);
    };
}

void SecretAccess::setAuthenticator(Authenticator authenticator)
{
    m_authenticate = std::move(authenticator);
}

QString SecretAccess::secretToggleTooltip() const
{
    return m_revealed ? QStringLiteral("Hide secret") : QStringLiteral("Reveal secret");
}

QString SecretAccess::advancedButtonText() const
{
    return m_advancedShown ? QStringLiteral("Hide advanced Base64") : QStringLiteral("Advanced Base64");
}

void SecretAccess::reveal()
{
    if (m_revealed || m_revealing)
        return;
    // The bool is dropped because the flow itself sets the state and shows the notice. It runs at
    // once up to its first suspension, so a second call already finds m_revealing set.
    QCoro::connect(_revealSensitiveInfo(), this, [](bool) {});
}

QCoro::Task<bool> SecretAccess::_revealSensitiveInfo()
{
    if (m_revealed)
        co_return true;
    // A caller arriving during a check gets false at once; it neither waits for the running check
    // nor starts another.
    if (m_revealing)
        co_return false;

    // This object may be destroyed while the check is pending, so no member is touched after the
    // wait unless self is still set.
    QPointer<SecretAccess> self(this);
    m_revealing = true;
    Q_EMIT revealingChanged();
    // A copy: the authenticator may be replaced while its check is running.
    const Authenticator authenticate = m_authenticate;
    const bool allowed = co_await authenticate();
    if (!self)
        co_return false;
    m_revealing = false;
    Q_EMIT revealingChanged();

    if (!allowed) {
        showQrNotice(m_messenger, QStringLiteral("PIN required to show QR code and secret key."));
        co_return false;
    }
    setRevealed(true);
    co_return true;
}

void SecretAccess::hideSensitive()
{
    setRevealed(false);
    // Cleared too, so that a later plain reveal does not bring the advanced value back and the
    // next toggle turns it on, not off.
    setAdvancedShown(false);
}

void SecretAccess::toggleAdvanced()
{
    if (m_revealing)
        return;
    QCoro::connect(_toggleAdvancedSecret(), this, [] {});
}

QCoro::Task<> SecretAccess::_toggleAdvancedSecret()
{
    if (!m_revealed) {
        QPointer<SecretAccess> self(this);
        const bool revealed = co_await _revealSensitiveInfo();
        if (!self || !revealed)
            co_return;
    }
    setAdvancedShown(!m_advancedShown);
}

void SecretAccess::setRevealed(bool revealed)
{
    if (m_revealed == revealed)
        return;
    m_revealed = revealed;
    Q_EMIT revealedChanged();
    // The advanced value is drawn only while revealed.
    Q_EMIT advancedShownChanged();
}

void SecretAccess::setAdvancedShown(bool shown)
{
    if (m_advancedShown == shown)
        return;
    m_advancedShown = shown;
    Q_EMIT advancedShownChanged();
}
