/*
 * Derives the vault box name and the sealing id from the user name in secure storage. The name is
 * read again at each call, so a change of user takes effect at the next one.
 */
#include "services/vaultlocator.h"

#include "services/securestorageservice.h"
#include "storage/recordstore.h"

VaultLocator::VaultLocator(RecordStore &store, SecureStorageService &secureStorage)
    : m_store(store)
    , m_secureStorage(secureStorage)
{
}

std::optional<QString> VaultLocator::currentUserName()
{
    // Presence decides, not content: an empty "current_user" still hides "local_vault_user", and
    // the callers then use their defaults.
    if (auto user = m_secureStorage.read(QStringLiteral("current_user")))
        return user;
    return m_secureStorage.read(QStringLiteral("local_vault_user"));
}

QString VaultLocator::vaultBoxName()
{
    const std::optional<QString> user = currentUserName();
    if (user && !user->isEmpty())
        return QStringLiteral("otp_accounts_") + *user;
    return QStringLiteral("otp_accounts_default");
}

QString VaultLocator::sealingUserId()
{
    const std::optional<QString> user = currentUserName();
    return user && !user->isEmpty() ? *user : QStringLiteral("default_user");
}

TypedBox<OTPAccount> VaultLocator::getUserBox()
{
    return m_store.openTypedBox<OTPAccount>(vaultBoxName(), otpAccountTypeId);
}
