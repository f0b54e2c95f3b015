#pragma once

#include "screens/lock/lockgate.h"

class DialogHost;
class PasswordGenerator;
class VaultKeyService;
class VaultPasswordThrottle;

// The app lock where the vault key is wrapped with a password: that password is asked
// at every unlock, in place of the system's prompt and the PIN, and opens the key.
// Without a password (encryption off or in the keyring) the lock is `inner`'s.
class VaultPasswordGate final : public LockGate
{
public:
    VaultPasswordGate(LockGate &inner, VaultKeyService &keys, DialogHost &dialogs, VaultPasswordThrottle &throttle,
                      PasswordGenerator &generator);

    // With a password there is no PIN to force: the PIN cannot even be read before
    // the password opened the key, and a PIN made then would replace the owner's.
    QCoro::Task<> ensureMandatoryLock(QPointer<QObject> context) override;
    QCoro::Task<bool> authenticateToUnlock(QPointer<QObject> context) override;
    QCoro::Task<bool> authenticateWithPinOnly(QPointer<QObject> context) override;
    void recordAppActivity() override;
    // With a password the PIN plays no part; otherwise the PIN's own answer.
    [[nodiscard]] bool isPinUnreadable() override { return !asksPassword() && m_inner.isPinUnreadable(); }

    [[nodiscard]] bool asksPassword() const;
    // The "Enter vault password" dialog; true once the password opened the key.
    QCoro::Task<bool> askPassword(QPointer<QObject> context);

private:
    LockGate &m_inner;
    VaultKeyService &m_keys;
    DialogHost &m_dialogs;
    VaultPasswordThrottle &m_throttle;
    PasswordGenerator &m_generator;
};
