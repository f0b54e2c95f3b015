#include "screens/encryption/vaultpasswordform.h"

#include "screens/encryption/vaultpasswordthrottle.h"
#include "vaultkey/vaultkeyservice.h"

#include <chrono>

namespace {

// "Too many wrong passwords. Try again in 1:05." Rounded up, so it never reads 0:00
// while the wait still runs.
QString waitError(qint64 remainingMs)
{
    const qint64 seconds = (remainingMs + 999) / 1000;
    return QStringLiteral("Too many wrong passwords. Try again in %1:%2.")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

VaultPasswordForm::VaultPasswordForm(VaultKeyService &keys, VaultPasswordThrottle &throttle,
                                     PasswordGenerator &generator, QPointer<QObject> context, QObject *parent)
    : QObject(parent)
    , m_keys(keys)
    , m_throttle(throttle)
    , m_context(std::move(context))
    , m_password(generator)
{
    m_ticker.setInterval(std::chrono::seconds(1));
    connect(&m_ticker, &QTimer::timeout, this, &VaultPasswordForm::refreshWait);
    refreshWait();
}

void VaultPasswordForm::refreshWait()
{
    const qint64 remaining = m_context ? m_throttle.remainingMs() : 0;
    if (remaining <= 0 && !m_waiting)
        return;
    showWait(remaining, QString());
}

void VaultPasswordForm::showWait(qint64 remainingMs, const QString &otherwise)
{
    m_waiting = remainingMs > 0;
    m_error = m_waiting ? waitError(remainingMs) : otherwise;
    if (m_waiting && !m_ticker.isActive())
        m_ticker.start();
    else if (!m_waiting)
        m_ticker.stop();
    Q_EMIT stateChanged();
}

void VaultPasswordForm::submit()
{
    QCoro::connect(submitFlow(), this, [] {});
}

QCoro::Task<> VaultPasswordForm::submitFlow()
{
    if (!m_context || m_busy || m_done)
        co_return;
    // A try during a wait is neither checked nor counted.
    const qint64 remaining = m_throttle.remainingMs();
    if (remaining > 0) {
        showWait(remaining, QString());
        co_return;
    }
    QPointer<VaultPasswordForm> self(this);
    m_busy = true;
    m_error.clear();
    Q_EMIT stateChanged();
    const QString typed = m_password.value();
    const VaultKeyService::Result result = co_await m_keys.unlockWithPassword(typed);
    if (!self || !m_context)
        co_return;
    m_busy = false;
    switch (result.outcome) {
    case VaultKeyService::Outcome::Done:
        m_throttle.reset();
        m_done = true;
        m_password.setValue(QString());
        Q_EMIT stateChanged();
        Q_EMIT closeRequested();
        co_return;
    case VaultKeyService::Outcome::WrongPassword:
        m_throttle.recordFailure();
        // The text stays for another try; a wrong one that starts a wait shows the wait.
        showWait(m_throttle.remainingMs(), QStringLiteral("Wrong password."));
        co_return;
    default:
        // Not the user's mistake (the key file could not be read): not counted.
        m_error = result.message.isEmpty() ? QStringLiteral("The vault could not be opened.") : result.message;
        Q_EMIT stateChanged();
        co_return;
    }
}
