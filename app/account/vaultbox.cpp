// The local side of vault sync: the vault box and its user, deletions on this
// device, secrets opened for upload, payload entries, and the one-time move of
// accounts out of older local boxes.
#include "account/vaultsync.h"

#include "account/accountapiclient.h"
#include "account/synclog.h"
#include "services/encryptionservice.h"
#include "services/securestorageservice.h"
#include "services/vaultlocator.h"
#include "storage/recordstore.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

using Json = nlohmann::ordered_json;

namespace {

const QString defaultUserId = QStringLiteral("default_user");

QString withoutWhiteSpace(const QString &text)
{
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            compact.append(c);
    }
    return compact;
}

// Non-empty and only A-Z, a-z and 2-7: a plain Base32 secret as older records kept it.
bool isPlainBase32(const QString &compact)
{
    if (compact.isEmpty())
        return false;
    for (const QChar c : compact) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'2' && u <= u'7')))
            return false;
    }
    return true;
}

// Upper-case A-Z and 2-7 only, after white space is removed and letters are raised.
bool opensToBase32(const QString &opened)
{
    const QString compact = withoutWhiteSpace(opened).toUpper();
    if (compact.isEmpty())
        return false;
    for (const QChar c : compact) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'2' && u <= u'7')))
            return false;
    }
    return true;
}

Json textJson(const std::optional<QString> &text)
{
    return text ? jsonText(*text) : Json(nullptr);
}

} // namespace

void VaultSync::deleteAccountLocalOnly(const QString &accountId)
{
    getUserBox().remove(accountId);
}

void VaultSync::deleteAllLocalOnly()
{
    getUserBox().clear();
}

// ---- Legacy migration ----

void VaultSync::migrateLegacyLocalAccounts()
{
    const QString targetName = getCurrentUserBoxName();
    TypedBox<OTPAccount> target = getUserBox();
    const QString userId = currentUserId();

    QStringList candidates{QStringLiteral("otp_accounts"), QStringLiteral("otp_accounts_default")};
    for (const char *key : {"current_user", "local_vault_user", "user_id", "user_email"}) {
        const QString value = m_api.deps().secureStorage.read(QString::fromLatin1(key)).value_or(QString());
        if (!value.isEmpty())
            candidates.append(QStringLiteral("otp_accounts_") + value);
    }
    // The store folds box names to lower case, so "otp_accounts_Bob" is Bob's box.
    QStringList seen;
    for (const QString &name : std::as_const(candidates)) {
        const QString folded = name.toLower();
        if (seen.contains(folded) || folded == targetName.toLower())
            continue;
        seen.append(folded);

        // A box that was never written has nothing to move; opening it would only
        // leave an empty file behind.
        if (!m_recordStore.isBoxOpen(name)
            && !QFileInfo::exists(QDir(m_recordStore.home()).filePath(folded + QStringLiteral(".box"))))
            continue;
        std::optional<TypedBox<OTPAccount>> source;
        try {
            source = m_recordStore.openTypedBox<OTPAccount>(name, VaultLocator::otpAccountTypeId);
        } catch (const StoreError &error) {
            qCInfo(lcSync) << "Legacy box skipped:" << error.what();
            continue;
        }

        int moved = 0;
        for (const BoxKey &key : source->raw().keys()) {
            const auto *text = std::get_if<QString>(&key);
            if (!text)
                continue;   // vault records always use text keys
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
            target.put(record->id, OTPAccount::withPlainSecret(record->id, record->service, plain, record->issuer,
                                                               record->createdAt, record->accountLabel, userId));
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
    // An empty stored name is taken as it is: the records were sealed with it.
    SecureStorageService &storage = m_api.deps().secureStorage;
    if (std::optional<QString> user = storage.read(QStringLiteral("current_user")))
        return *user;
    if (std::optional<QString> user = storage.read(QStringLiteral("local_vault_user")))
        return *user;
    return defaultUserId;
}

// ---- Secrets and payload entries ----

QString VaultSync::decryptSecretForUpload(const QString &stored)
{
    if (isPlainBase32(withoutWhiteSpace(stored)))
        return stored;
    try {
        return EncryptionService::decryptSecret(stored, currentUserId());
    } catch (const std::exception &) {
        return stored;
    }
}

QString VaultSync::decodeLegacySecretForMigration(const QString &stored, const QString &userId)
{
    if (isPlainBase32(withoutWhiteSpace(stored)))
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
    return Json{{"id", jsonText(account.id)},
                {"service", jsonText(account.service)},
                {"secret", jsonText(plainSecret)},
                {"issuer", textJson(account.issuer)},
                {"account_label", textJson(account.accountLabel)},
                {"createdAt", jsonText(formatSyncCreatedAt(account.createdAt))}};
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
