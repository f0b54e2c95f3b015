#pragma once

#include <QString>
#include <optional>

class SecureStorageService;

// Whose vault this is: the one rule for the current user's name, the id that seals
// that user's secrets and the name of that user's vault box. Reads the protected
// preferences afresh on every call, since sign-in and sign-out change them.
//
// An empty stored name counts as stored, as the code generator and the sync
// client have always taken it (secrets sealed under it open only with it); only
// the box name falls back to the default box for it. In practice a protected value
// written empty reads as absent, so this is seen only on the first read of an
// empty plain value an older version left.
class CurrentUser final
{
public:
    explicit CurrentUser(SecureStorageService &secureStorage);

    // "current_user" when stored (even empty), else "local_vault_user"; absent
    // when neither is stored.
    [[nodiscard]] std::optional<QString> storedName();
    // The id of secrets sealed while no user name was stored: "default_user".
    [[nodiscard]] static QString defaultUserId() { return QStringLiteral("default_user"); }
    // "current_user" alone: the signed-in account's name, absent after sign-out.
    [[nodiscard]] std::optional<QString> signedInName();
    // The id that seals and opens secrets: the stored name as it is, or
    // "default_user" when none is stored.
    [[nodiscard]] QString userId();
    // "otp_accounts_" + a non-empty stored name, else "otp_accounts_default".
    [[nodiscard]] QString vaultBoxName();

private:
    SecureStorageService &m_secureStorage;
};
