#pragma once

#include "vaultkey/keyring.h"

#include <chrono>

// The desktop keyring through the Secret Service API (libsecret), as GNOME Keyring
// and KWallet offer it. Every call runs libsecret's blocking calls on a
// worker thread and has a total deadline (a prompt to unlock the keyring included);
// at the deadline the call is cancelled and answers without waiting for it.
//   locked, and still locked after the keyring's own prompt -> Locked
//   no session bus, or nothing owning org.freedesktop.secrets -> NoService
//   no item with the attributes -> NotFound
// Items are stored in the default collection, the secret as text.
class SecretServiceKeyring final : public Keyring
{
public:
    explicit SecretServiceKeyring(std::chrono::milliseconds deadline = std::chrono::seconds(45));

    QCoro::Task<bool> answers() override;
    QCoro::Task<Answer> store(QString label, Attributes attributes, QByteArray secret) override;
    QCoro::Task<Answer> lookup(Attributes attributes) override;
    QCoro::Task<Answer> remove(Attributes attributes) override;

private:
    std::chrono::milliseconds m_deadline;
};
