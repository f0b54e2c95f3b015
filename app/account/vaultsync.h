#pragma once

#include "account/accounthttpclient.h"
#include "account/removalguard.h"
#include "models/otpaccount.h"
#include "storage/typedbox.h"

#include <QSet>
#include <QString>
#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <optional>

class AccountApiClient;
class RecordStore;
class VaultRepository;

// The vault's cloud copy: the sync preference, download, merge and upload of the
// sealed copy, deletions here or everywhere, the e-mailed delete code, tombstones
// and the one-time move of accounts out of older local boxes.
//
// Network operations report failure through their result and lastError(); request
// failures never escape them.
class VaultSync final
{
public:
    VaultSync(AccountApiClient &api, RecordStore &recordStore, VaultRepository &vault);

    [[nodiscard]] const std::optional<QString> &lastError() const;

    // Who decides when a sync run would remove many accounts at once; without one
    // such a removal waits (the accounts stay) until a sync that has one.
    void setRemovalGuard(RemovalGuard *guard) { m_removalGuard = guard; }
    // Awaited before every removal the guard allowed; none by default.
    void setBackupBeforeRemoval(BackupBeforeRemoval backup) { m_backupBeforeRemoval = std::move(backup); }

    // ---- Sync preference and run (vaultsync.cpp) ----
    [[nodiscard]] bool isSyncEnabled();
    // Whether the vault syncs now: signed in and the preference on. The preference
    // outlives a sign-out; every view of the sync state shows this answer.
    [[nodiscard]] bool syncActive();
    QCoro::Task<> setSyncEnabled(bool enabled);
    QCoro::Task<> refreshSyncPreferenceFromServer();
    [[nodiscard]] QCoro::Task<bool> syncAccounts(bool preferLocalTitleChanges = false);
    QCoro::Task<> downloadAndMergeAccounts();
    [[nodiscard]] QCoro::Task<QSet<QString>> fetchTombstones();
    // Whether the cloud copy holds every one of `ids`, so that deleting them on this
    // device only can be undone by a sync. False whenever that is not known for
    // sure: signed out, no sync key, no answer, an unreadable copy.
    [[nodiscard]] QCoro::Task<bool> cloudHoldsAll(QStringList ids);

    // ---- Deletion (vaultsync.cpp) ----
    [[nodiscard]] QCoro::Task<bool> deleteAccountEverywhere(QString accountId);
    [[nodiscard]] QCoro::Task<bool> deleteAllEverywhere();
    [[nodiscard]] QCoro::Task<bool> sendDeleteOtp(QString username);
    [[nodiscard]] QCoro::Task<bool> verifyDeleteOtp(QString username, QString code);

    // ---- The local vault (vaultbox.cpp); these throw StoreError ----
    // Deletions leave older boxes as they are and are remembered for migration.
    void deleteAccountLocalOnly(const QString &accountId);
    void deleteAllLocalOnly();
    // Copies accounts out of older local boxes, except those deleted here.
    void migrateLegacyLocalAccounts();
    [[nodiscard]] QString getCurrentUserBoxName();
    [[nodiscard]] TypedBox<OTPAccount> getUserBox();
    [[nodiscard]] QString currentUserId();
    [[nodiscard]] QString decryptSecretForUpload(const QString &stored);
    [[nodiscard]] static QString decodeLegacySecretForMigration(const QString &stored, const QString &userId);
    // One vault payload entry: "id", "service", "secret" (plain), "issuer",
    // "account_label", "createdAt", "type", "algorithm", "digits", "period" and,
    // for HOTP only, "counter", in this order. `plainSecret` already opened.
    [[nodiscard]] static nlohmann::ordered_json toSyncEntry(const OTPAccount &account, const QString &plainSecret);
    // "2025-03-07T14:05:09.123" (local time, no zone; microseconds when present).
    [[nodiscard]] static QString formatSyncCreatedAt(const QDateTime &time);

private:
    // The older local boxes migration copies from, except the current box.
    [[nodiscard]] QStringList legacyBoxNames();
    // Marks ids deleted from the current box on this device, so the next
    // migration does not copy them back from an older box.
    void rememberLocalDeletions(const QStringList &ids);
    // A delete-code request: the token on the request, no retry; true when the
    // answer says "success": true.
    [[nodiscard]] QCoro::Task<bool> sendDeleteCodeRequest(HttpRequest request, const char *failedText);
    // Whether the records `ids`, deleted on the service, leave this vault of
    // `vaultSize` now: at once when they are few, else as the guard answers, after
    // the backup. Ids the user keeps are remembered.
    [[nodiscard]] QCoro::Task<bool> mayRemove(QStringList ids, int vaultSize);

    AccountApiClient &m_api;
    RecordStore &m_recordStore;
    VaultRepository &m_vault;
    RemovalGuard *m_removalGuard = nullptr;
    BackupBeforeRemoval m_backupBeforeRemoval;
};
