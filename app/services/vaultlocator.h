#pragma once

#include "models/otpaccount.h"
#include "storage/typedbox.h"

#include <QString>
#include <optional>

class RecordStore;
class SecureStorageService;

// Finds the current user and that user's vault box. Reads the protected
// preferences afresh on every call, since sign-in and sign-out change them.
class VaultLocator final
{
public:
    static constexpr int otpAccountTypeId = 0;
    static constexpr int passwordEntryTypeId = 1;

    VaultLocator(RecordStore &store, SecureStorageService &secureStorage);

    // "current_user", else "local_vault_user"; absent when neither is stored.
    [[nodiscard]] std::optional<QString> currentUserName();
    // "otp_accounts_" + the current user name, or "otp_accounts_default".
    [[nodiscard]] QString vaultBoxName();
    // The id that seals secrets: the current user name, or "default_user".
    [[nodiscard]] QString sealingUserId();
    // The current vault box, opened on first use and kept open. Throws StoreError.
    [[nodiscard]] TypedBox<OTPAccount> getUserBox();

private:
    RecordStore &m_store;
    SecureStorageService &m_secureStorage;
};
