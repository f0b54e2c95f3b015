/*
 * Looks up the user's name, signed-in account first and local vault user second, and derives the
 * sealing id and the box name from that one lookup.
 */
#include "services/currentuser.h"

#include "services/securestorageservice.h"
#include "storage/preferencekeys.h"

CurrentUser::CurrentUser(SecureStorageService &secureStorage)
    : m_secureStorage(secureStorage)
{
}

std::optional<QString> CurrentUser::storedName()
{
    if (auto user = signedInName())
        return user;
    return m_secureStorage.read(PreferenceKeys::localVaultUser.key());
}

std::optional<QString> CurrentUser::signedInName()
{
    return m_secureStorage.read(PreferenceKeys::currentUser.key());
}

QString CurrentUser::userId()
{
    return storedName().value_or(defaultUserId());
}

QString CurrentUser::vaultBoxName()
{
    const std::optional<QString> user = storedName();
    // userId() keeps an empty name, but here it would leave the bare prefix.
    if (user && !user->isEmpty())
        return QStringLiteral("otp_accounts_") + *user;
    return QStringLiteral("otp_accounts_default");
}
