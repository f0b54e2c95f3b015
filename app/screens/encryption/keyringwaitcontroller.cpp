/*
 * Fetches the vault key from the keyring and turns the outcome into state a screen can show.
 * open() does the work and returns whether the vault may be read; tryAgain() runs it again and
 * reports success through opened(). Both go through m_busy, so one fetch runs at a time.
 */
#include "screens/encryption/keyringwaitcontroller.h"

#include "platform/logging.h"
#include "vaultkey/vaultkeyservice.h"

#include <QPointer>

namespace {

QString detailFor(const VaultKeyService::Result &result)
{
    // The service's words, unless they only repeat the screen's own sentence.
    if (!result.message.isEmpty() && result.message != KeyringWaitController::text())
        return result.message;
    switch (result.outcome) {
    case VaultKeyService::Outcome::KeyringLocked: return QStringLiteral("The keyring stayed locked.");
    case VaultKeyService::Outcome::KeyringNotFound: return QStringLiteral("No keyring answered on this computer.");
    case VaultKeyService::Outcome::KeyMissing: return QStringLiteral("The keyring holds no key for this vault.");
    default: return QStringLiteral("The keyring could not be read.");
    }
}

} // namespace

KeyringWaitController::KeyringWaitController(VaultKeyService *keys, QObject *parent) : QObject(parent), m_keys(keys)
{
}

QCoro::Task<bool> KeyringWaitController::open()
{
    if (!m_keys || m_keys->protection() != VaultKeyService::Protection::Keyring || m_keys->hasKey())
        co_return true;
    // False here means a fetch is still running, not that it failed; m_detail stays as it was.
    if (m_busy)
        co_return false;
    // The controller can be destroyed while the fetch is suspended, so no member is touched
    // afterwards until this is checked.
    QPointer<KeyringWaitController> self(this);
    m_busy = true;
    Q_EMIT stateChanged();
    const VaultKeyService::Result result = co_await m_keys->loadFromKeyring();
    if (!self)
        co_return false;
    m_busy = false;
    m_waiting = !result.ok();
    m_detail = m_waiting ? detailFor(result) : QString();
    if (m_waiting)
        qCWarning(lcApp) << "The vault key could not be fetched from the keyring";
    Q_EMIT stateChanged();
    co_return result.ok();
}

void KeyringWaitController::tryAgain()
{
    QCoro::connect(open(), this, [this](bool ok) {
        if (ok)
            Q_EMIT opened();
    });
}
