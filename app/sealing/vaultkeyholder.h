#pragma once

#include "sealing/vaultkey.h"

#include <memory>

// The vault key this process holds, shared by everything that seals at rest (the
// account record's adapter, the protected preferences). Without a key, values are
// written in the older forms and values in the vault-key form read as unavailable
// (left as they are, never rewritten). Not thread-safe: set and forget it on the
// thread that reads and writes the stores.
class VaultKeyHolder final
{
public:
    // The data folder's file that says vault encryption is on (see VaultKeyFile).
    static constexpr auto keyFileName = "vault-key.json";

    // Encryption is on for this vault: while the key is not held (a password not
    // given yet, a keyring that did not answer), protected values are not written
    // at all rather than in the older, weaker form.
    [[nodiscard]] bool sealingRequired() const { return m_required; }
    void setSealingRequired(bool required) { m_required = required; }

    [[nodiscard]] const VaultKey *key() const { return m_key.get(); }
    [[nodiscard]] bool hasKey() const { return m_key != nullptr; }
    void setKey(VaultKey key) { m_key = std::make_unique<VaultKey>(std::move(key)); }
    void forget() { m_key.reset(); }

private:
    std::unique_ptr<VaultKey> m_key;
    bool m_required = false;
};
