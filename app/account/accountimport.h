#pragma once

#include "services/otpimportservice.h"
#include "services/vaultaccounts.h"

#include <QCoro/QCoroTask>
#include <QList>

class AccountApiClient;
class NotificationClient;
class VaultSync;

// What storing imported accounts reaches; all outlive any page that imports.
struct AccountImportClients
{
    AccountApiClient &api;
    VaultSync &vault;
    NotificationClient &notifications;
    VaultAccounts &accounts;
};

// Stores the entries not in the vault yet, as any import does (a file, QR codes);
// for a signed-in user logs each new account in the feed and, with sync on, pushes
// them to the cloud. Feed and sync failures change nothing: the accounts are stored.
// `skippedNotes` end the message ("2 refused entries").
[[nodiscard]] QCoro::Task<_ImportResult> importIntoVault(AccountImportClients clients, QList<OTPImportEntry> entries,
                                                         QStringList skippedNotes = {});
