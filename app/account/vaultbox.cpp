// The local side of vault sync: the vault box and its user, deletions on this
// device, secrets opened for upload, payload entries, and the move of accounts out
// of older local boxes (which skips what was deleted here).
#include "account/vaultsync.h"

#include "account/accountapiclient.h"
#include "account/localdeletions.h"
#include "platform/clock.h"
#include "account/synclog.h"
#include "models/base32secret.h"
#include "sealing/encryptionservice.h"
#include "services/currentuser.h"
#include "services/securestorageservice.h"
#include "services/vaultrepository.h"
#include "storage/recordstore.h"
#include "storage/preferencekeys.h"
#include "storage/storeerror.h"

#include <QStringList>

using Json = nlohmann::ordered_json;

namespace {

const QString defaultUserId = CurrentUser::defaultUserId();

// An older record's secret, opened with one of the ids migration tries. Padding
// is refused here, as migration always has: such a text stays sealed.
bool opensToBase32(const QString &opened)
{
    return !opened.contains(u'=') && Base32Secret::looksLikeStoredSecret(opened);
}

Json textJson(const std::optional<QString> &text)
{
    return text ? jsonText(*text) : Json(nullptr);
}

QStringList textKeys(const Box &box)
{
    QStringList ids;
    for (const BoxKey &key : box.keys()) {
        if (const auto *text = std::get_if<QString>(&key))
            ids.append(*text);
    }
    return ids;
}

} // namespace

namespace {

// The single vault box of earlier versions: only migration reads it and no account
// is added there, so what it still holds are copies of this device's own records.
// The other older boxes are named after a user and may be that user's own vault
// (after a sign-in as someone else): they are never written.
const QString singleVaultOfEarlierVersions = QStringLiteral("otp_accounts");

// Rewrites `box` without its superseded and deleted frames, so a deleted record's
// secret is gone from the file at once. The deletion itself is already kept; a
// rewrite that fails leaves the old frames until the next compaction.
void compactAfterDelete(Box &box)
{
    try {
        box.compact();
    } catch (const StoreError &error) {
        qCWarning(lcSync) << "Deleted, but the box could not be compacted yet:" << error.what();
    }
}

} // namespace

void VaultSync::deleteAccountLocalOnly(const QString &accountId)
{
    rememberLocalDeletions({accountId});
    Box &box = getUserBox().raw();
    box.remove(accountId);
    compactAfterDelete(box);
    // The earlier versions' vault may still hold the record with its secret.
    if (!m_recordStore.hasBox(singleVaultOfEarlierVersions))
        return;
    try {
        Box &older = m_recordStore.openBox(singleVaultOfEarlierVersions);
        if (older.containsKey(accountId)) {
            older.remove(accountId);
            compactAfterDelete(older);
        }
    } catch (const StoreError &error) {
        qCWarning(lcSync) << "The earlier versions' vault was not cleaned:" << error.what();
    }
}

void VaultSync::deleteAllLocalOnly()
{
    TypedBox<OTPAccount> box = getUserBox();
    QStringList ids = textKeys(box.raw());
    // What migration would copy back from the older boxes: their ids are
    // remembered as deleted here.
    bool olderVaultRead = false;
    for (const QString &name : legacyBoxNames()) {
        try {
            ids += textKeys(m_recordStore.openBox(name));
            olderVaultRead = olderVaultRead || name.compare(singleVaultOfEarlierVersions, Qt::CaseInsensitive) == 0;
        } catch (const StoreError &error) {
            qCInfo(lcSync) << "Older local box not read:" << error.what();
        }
    }
    rememberLocalDeletions(ids);
    box.clear();
    // The user confirmed that every account goes from this device: the copies kept
    // of the box when it was found damaged and the earlier versions' vault hold the
    // same secrets.
    m_recordStore.removeDamagedCopies(getCurrentUserBoxName());
    if (olderVaultRead) {
        try {
            m_recordStore.openBox(singleVaultOfEarlierVersions).clear();
        } catch (const StoreError &error) {
            qCWarning(lcSync) << "The earlier versions' vault was not cleared:" << error.what();
        }
        m_recordStore.removeDamagedCopies(singleVaultOfEarlierVersions);
    }
}

void VaultSync::rememberLocalDeletions(const QStringList &ids)
{
    LocalDeletions(m_recordStore, getCurrentUserBoxName()).remember(ids, m_api.deps().clock.nowMs());
}

// ---- Legacy migration ----

QStringList VaultSync::legacyBoxNames()
{
    const QString targetName = getCurrentUserBoxName();
    QStringList candidates{QStringLiteral("otp_accounts"), QStringLiteral("otp_accounts_default")};
    for (const PreferenceKeys::TextKey *key : {&PreferenceKeys::currentUser, &PreferenceKeys::localVaultUser,
                                               &PreferenceKeys::userId, &PreferenceKeys::userEmail}) {
        const QString value = m_api.deps().secureStorage.read(key->key()).value_or(QString());
        if (!value.isEmpty())
            candidates.append(QStringLiteral("otp_accounts_") + value);
    }
    // The store folds box names to lower case, so "otp_accounts_Bob" is Bob's box.
    QStringList names;
    QStringList seen;
    for (const QString &name : std::as_const(candidates)) {
        const QString folded = name.toLower();
        if (seen.contains(folded) || folded == targetName.toLower())
            continue;
        seen.append(folded);
        if (!m_recordStore.hasBox(name))
            continue;   // never written: nothing in it
        names.append(name);
    }
    return names;
}

void VaultSync::migrateLegacyLocalAccounts()
{
    TypedBox<OTPAccount> target = getUserBox();
    const QString userId = currentUserId();
    const QSet<QString> deletedHere = LocalDeletions::recorded(m_recordStore, getCurrentUserBoxName());

    for (const QString &name : legacyBoxNames()) {
        std::optional<TypedBox<OTPAccount>> source;
        try {
            source = m_recordStore.openTypedBox<OTPAccount>(name, VaultRepository::otpAccountTypeId);
        } catch (const StoreError &error) {
            qCInfo(lcSync) << "Legacy box skipped:" << error.what();
            continue;
        }

        int moved = 0;
        for (const BoxKey &key : source->raw().keys()) {
            const auto *text = std::get_if<QString>(&key);
            if (!text || deletedHere.contains(*text))
                continue;   // vault records always use text keys; deleted here stays deleted
            std::optional<OTPAccount> record;
            try {
                record = source->get(*text);
            } catch (const StoreError &error) {
                qCInfo(lcSync) << "Legacy record skipped:" << error.what();
                continue;
            }
            if (!record || target.raw().containsKey(BoxKey(record->id)))
                continue;
            const QString plain = decodeLegacySecretForMigration(record->secret, userId);
            OTPAccount copy = OTPAccount::withPlainSecret(record->id, record->service, plain, record->issuer,
                                                          record->createdAt, record->accountLabel, userId);
            copy.parameters = record->parameters;
            target.put(record->id, copy);
            ++moved;
        }
        if (moved > 0)
            qCInfo(lcSync) << "Moved" << moved << "accounts from an older local box";
    }
}

// ---- Vault box and user ----

QString VaultSync::getCurrentUserBoxName()
{
    return m_vault.vaultBoxName();
}

TypedBox<OTPAccount> VaultSync::getUserBox()
{
    return m_vault.getUserBox();
}

QString VaultSync::currentUserId()
{
    return m_vault.sealingUserId();
}

// ---- Secrets and payload entries ----

QString VaultSync::decryptSecretForUpload(const QString &stored)
{
    if (Base32Secret::isUnsealed(stored))
        return stored;
    try {
        return EncryptionService::decryptSecret(stored, currentUserId());
    } catch (const std::exception &) {
        return stored;
    }
}

QString VaultSync::decodeLegacySecretForMigration(const QString &stored, const QString &userId)
{
    if (Base32Secret::isUnsealed(stored))
        return stored;
    for (const QString &id : {userId, defaultUserId}) {
        try {
            QString opened = EncryptionService::decryptSecret(stored, id);
            if (opensToBase32(opened))
                return opened;
        } catch (const std::exception &) {
            // Sealed with another id, or not sealed at all: try the next one.
        }
    }
    return stored;
}

Json VaultSync::toSyncEntry(const OTPAccount &account, const QString &plainSecret)
{
    Json entry{{"id", jsonText(account.id)},
               {"service", jsonText(account.service)},
               {"secret", jsonText(plainSecret)},
               {"issuer", textJson(account.issuer)},
               {"account_label", textJson(account.accountLabel)},
               {"createdAt", jsonText(formatSyncCreatedAt(account.createdAt))}};
    // Always written, so a copy without them is known to come from an older device.
    const OtpParameters &p = account.parameters;
    entry["type"] = jsonText(OtpParameters::typeName(p.type));
    entry["algorithm"] = jsonText(OtpParameters::algorithmName(p.algorithm));
    entry["digits"] = p.digits;
    entry["period"] = p.period;
    if (p.type == OtpParameters::Type::Hotp)
        entry["counter"] = p.counter;
    return entry;
}

QString VaultSync::formatSyncCreatedAt(const QDateTime &time)
{
    // QDateTime holds milliseconds only, so the microsecond digits never appear.
    const QDateTime local = (time.isValid() ? time : QDateTime::fromMSecsSinceEpoch(0)).toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    const int year = date.year();
    const QString yearText = (year >= 0 && year <= 9999)
        ? QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'))
        : (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QStringLiteral("%1").arg(qAbs(year), 6, 10, QLatin1Char('0'));
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
        .arg(yearText)
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'))
        .arg(clock.second(), 2, 10, QLatin1Char('0'))
        .arg(clock.msec(), 3, 10, QLatin1Char('0'));
}
