#pragma once

#include "models/otpaccount.h"
#include "services/otpimportservice.h"

#include <QList>

class VaultRepository;

// The current vault as plain accounts for an export: secrets opened, in the home
// screen's order. An import stores a file's accounts with one time in file order,
// which the home screen shows in that order, so a restore looks the same. Accounts whose secret cannot be opened are left
// out and counted.
struct VaultExport
{
    QList<OTPImportEntry> accounts;
    int unreadable = 0;

    VaultExport() = default;
    VaultExport(const VaultExport &) = default;
    VaultExport(VaultExport &&) = default;
    VaultExport &operator=(const VaultExport &) = default;
    VaultExport &operator=(VaultExport &&) = default;
    // The opened secrets are wiped by the last holder of the list.
    ~VaultExport();

    // Throws StoreError when the vault cannot be read.
    [[nodiscard]] static VaultExport collect(VaultRepository &vault);
    // The same from records already read (newest first) and the id that seals them;
    // touches no store, so it may run on any thread.
    [[nodiscard]] static VaultExport fromRecords(const QList<OTPAccount> &stored, const QString &userId);
};
