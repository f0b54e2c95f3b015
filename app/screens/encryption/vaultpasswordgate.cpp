/*
 * Wraps another LockGate and decides per request which one answers: the key service's protection
 * is read first, then either the password form is shown or the call goes to the inner gate. Both
 * unlock calls end in the same askPassword(), which takes its result from the form once the dialog
 * has closed. The protection is not cached, so a change of it counts from the next request on.
 */
#include "screens/encryption/vaultpasswordgate.h"

#include "platform/dialoghost.h"
#include "screens/encryption/vaultpasswordform.h"
#include "vaultkey/vaultkeyservice.h"

#include <memory>

namespace {

// The dialog may still touch its form while it closes.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

VaultPasswordGate::VaultPasswordGate(LockGate &inner, VaultKeyService &keys, DialogHost &dialogs,
                                     VaultPasswordThrottle &throttle, PasswordGenerator &generator)
    : m_inner(inner), m_keys(keys), m_dialogs(dialogs), m_throttle(throttle), m_generator(generator)
{
}

bool VaultPasswordGate::asksPassword() const
{
    return m_keys.protection() == VaultKeyService::Protection::Password;
}

QCoro::Task<> VaultPasswordGate::ensureMandatoryLock(QPointer<QObject> context)
{
    if (asksPassword())
        co_return;
    co_await m_inner.ensureMandatoryLock(std::move(context));
}

QCoro::Task<bool> VaultPasswordGate::authenticateToUnlock(QPointer<QObject> context)
{
    if (asksPassword())
        co_return co_await askPassword(std::move(context));
    co_return co_await m_inner.authenticateToUnlock(std::move(context));
}

QCoro::Task<bool> VaultPasswordGate::authenticateWithPinOnly(QPointer<QObject> context)
{
    // A caller that wants the PIN alone still gets the password dialog in this mode.
    if (asksPassword())
        co_return co_await askPassword(std::move(context));
    co_return co_await m_inner.authenticateWithPinOnly(std::move(context));
}

void VaultPasswordGate::recordAppActivity()
{
    m_inner.recordAppActivity();
}

QCoro::Task<bool> VaultPasswordGate::askPassword(QPointer<QObject> context)
{
    if (!context)
        co_return false;
    // Owned by the coroutine's frame, so the form stays alive while the dialog is awaited; done()
    // is read before the frame releases it.
    const std::unique_ptr<VaultPasswordForm, DeleteLater> form(
        new VaultPasswordForm(m_keys, m_throttle, m_generator, context));
    QObject *formObject = form.get();
    const Ui::DialogKind kind = Ui::DialogKind::VaultPassword;
    (void)co_await m_dialogs.showForm(kind, formObject);
    // The key is what counts, not what the dialog answered.
    co_return context && form->done();
}
