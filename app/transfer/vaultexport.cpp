/*
 * Opens sealed vault records into plain import entries and wipes those secrets with the last
 * holder of the list. The records and the user id are read first, then each secret is opened in
 * the records' order.
 */
#include "transfer/vaultexport.h"

#include "platform/secretwipe.h"
#include "services/vaultrepository.h"

VaultExport::~VaultExport()
{
    // A copy that still shares the list (an export being written) keeps them.
    if (!accounts.isDetached())
        return;
    // The list is unshared here, so this non-const loop reaches the entries themselves, not a
    // detached copy.
    for (OTPImportEntry &entry : accounts)
        SecretWipe::clear(entry.secret);
}

VaultExport VaultExport::collect(VaultRepository &vault)
{
    return fromRecords(vault.accountsNewestFirst(), vault.sealingUserId());
}

VaultExport VaultExport::fromRecords(const QList<OTPAccount> &stored, const QString &userId)
{
    VaultExport out;
    out.accounts.reserve(stored.size());
    for (const OTPAccount &account : std::as_const(stored)) {
        const std::optional<QString> secret = VaultRepository::openSecret(account, userId);
        if (!secret) {
            ++out.unreadable;
            continue;
        }
        out.accounts.append(OTPImportEntry{account.service, *secret, account.issuer.value_or(QString()),
                                           account.accountLabel, account.parameters});
    }
    return out;
}
