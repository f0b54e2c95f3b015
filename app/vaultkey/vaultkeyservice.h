#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class AppCore;
class Keyring;

// Vault encryption: where the vault key lives and turning it on and off. State in
// the data folder's "vault-key.json" (0600): absent = off; otherwise the mode, the
// key's fingerprint and, for a password, the Argon2id parameters, salt and the key
// wrapped with the password. With a key in AppCore's VaultKeyHolder, account secrets
// and protected preferences are sealed with it; see VaultCipher.
//
// Conversions (on, off, moving the key) rewrite the whole vault: the new box is
// written beside the old one and swapped in atomically, the old one is kept until
// the new one reads back whole, so a crash at any point leaves a vault that opens
// with every account.
class VaultKeyService final
{
public:
    enum class Protection { Off, Keyring, Password };
    enum class Outcome {
        Done,
        KeyringLocked,     // the keyring did not unlock
        KeyringNotFound,   // no keyring answers
        KeyMissing,        // the keyring answers but holds no (or another) key for this vault
        WrongPassword,
        NoKey,             // the operation needs the key, which is not held yet
        Failed,            // storage or keyring error; `message` says which
    };
    struct Result
    {
        Outcome outcome = Outcome::Failed;
        QString message;   // the user's words; empty when Done
        [[nodiscard]] bool ok() const { return outcome == Outcome::Done; }
    };

    VaultKeyService(AppCore &core, Keyring &keyring);
    ~VaultKeyService();

    // Read from the key file at construction and after every change.
    [[nodiscard]] Protection protection() const;
    // The key is in the holder: the vault's values open.
    [[nodiscard]] bool hasKey() const;
    // Why the key file cannot be used (damaged, from a newer version); empty when it
    // can, or when there is none. Such a vault reads as Password, never as Off.
    [[nodiscard]] QString keyFileProblem() const;

    // Keyring mode: fetches the key at start. On success the key is held.
    QCoro::Task<Result> loadFromKeyring();
    // Password mode: opens the wrapped key (Argon2id, off the calling thread).
    QCoro::Task<Result> unlockWithPassword(QString password);
    // Whether the keyring can hold the key here (decides which offer is made).
    QCoro::Task<bool> keyringAnswers();

    // Need the key held where a key exists already (protection() != Off).
    QCoro::Task<Result> turnOnWithKeyring();
    QCoro::Task<Result> turnOnWithPassword(QString password);
    QCoro::Task<Result> turnOff();
    QCoro::Task<Result> changePassword(QString newPassword);
    QCoro::Task<Result> moveToKeyring();
    QCoro::Task<Result> moveToPassword(QString password);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
