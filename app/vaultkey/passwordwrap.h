#pragma once

#include "sealing/vaultkey.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The vault key wrapped with a password: Argon2id (libsodium's crypto_pwhash,
// ALG_ARGON2ID13) turns the password and a random salt into a key that seals the
// vault key with XChaCha20-Poly1305. Both calls are slow on purpose (a quarter of a
// GiB and about a second): run them off the UI thread.
namespace PasswordWrap {

struct Wrapped
{
    quint64 opsLimit = 0;
    quint64 memLimit = 0;
    QByteArray salt;
    QByteArray sealedKey;   // nonce + ciphertext + tag
};

// libsodium's "moderate" limits, the least this program writes.
[[nodiscard]] quint64 defaultOpsLimit();
[[nodiscard]] quint64 defaultMemLimit();
// Whether a stored pair of limits is one this program derives with: at least
// libsodium's minimum, at most its "sensitive" limits (a damaged or planted file
// must not make the derivation take all memory).
[[nodiscard]] bool limitsAreUsable(quint64 opsLimit, quint64 memLimit);

// A fresh salt and nonce every call. Absent only when no memory is left.
[[nodiscard]] std::optional<Wrapped> wrap(const VaultKey &key, const QString &password);
// The key, or absent for a wrong password (or a changed file).
[[nodiscard]] std::optional<VaultKey> unwrap(const Wrapped &wrapped, const QString &password);

} // namespace PasswordWrap
