/*
 * Stores the given entries in the local vault first, then does the network work that follows from
 * it. Which accounts are new is found by comparing the ids in the user's box before and after the
 * store. The local store alone decides the returned result; the answers of the feed and sync calls
 * are dropped.
 */
#include "account/accountimport.h"

#include "account/accountapiclient.h"
#include "account/notificationclient.h"
#include "account/vaultsync.h"
#include "platform/logging.h"

#include <QSet>
#include <algorithm>

QCoro::Task<_ImportResult> importIntoVault(AccountImportClients clients, QList<OTPImportEntry> entries,
                                           QStringList skippedNotes)
{
    const bool signedIn = clients.api.isLoggedIn();
    QSet<QString> before;
    _ImportResult result;
    QList<OTPAccount> added;
    try {
        // With ids {a, b} here and {a, b, c} after the store, only c is logged in the feed.
        for (const OTPAccount &account : clients.vault.getUserBox().values())
            before.insert(account.id);
        result = clients.accounts.importEntries(entries, skippedNotes);
        for (const OTPAccount &account : clients.vault.getUserBox().values()) {
            if (!before.contains(account.id))
                added.append(account);
        }
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Storing the imported accounts failed:")
                                   << QString::fromUtf8(error.what());
        result = {0, QStringLiteral("Could not save the imported accounts.")};
        // With the count at 0 the check below returns early, so a failed store causes neither a
        // feed entry nor a sync.
        added.clear();
    }
    if (!signedIn || result.importedCount == 0)
        co_return result;
    // In the order they were stored; a failed feed entry changes nothing.
    // Each new id ends in "_" and the entry's place among the imported ones.
    const auto place = [](const OTPAccount &account) { return account.id.section(QLatin1Char('_'), -1).toInt(); };
    // Compared as numbers: an id ending in "_10" goes after one ending in "_2", which text order
    // would reverse. An ending that is no number counts as 0.
    std::sort(added.begin(), added.end(),
              [&place](const OTPAccount &a, const OTPAccount &b) { return place(a) < place(b); });
    for (const OTPAccount &account : added) {
        std::optional<QString> label = account.accountLabel;
        QString service = account.service;
        const bool logged = co_await clients.notifications.logAccountAddedNotification(std::move(label),
                                                                                       std::move(service));
        Q_UNUSED(logged);
    }
    if (clients.vault.isSyncEnabled()) {
        // Not reported: the accounts stay local until the next sync.
        const bool synced = co_await clients.vault.syncAccounts();
        Q_UNUSED(synced);
    }
    co_return result;
}
