/*
 * Adds accounts to the user's vault along two paths that judge duplicates differently. addAccount
 * checks one form input step by step, compares it with the stored accounts by normalized text and
 * writes it at the end. The import methods meet in importEntries, which looks up lower-case
 * service and label pairs in a set, collects the new accounts in a batch and writes them together.
 * Both paths take their ids from freshId, which needs the ids already in use.
 */
#include "services/vaultaccounts.h"

#include "platform/clock.h"
#include "models/base32secret.h"
#include "sealing/encryptionservice.h"
#include "services/vaultrepository.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Gives "1 row" but "0 rows" and "2 rows"; fits words that take a plain "s".
QString plural(int count, const QString &word)
{
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

VaultAccounts::VaultAccounts(VaultRepository &vault, const Clock &clock)
    : m_vault(vault)
    , m_clock(clock)
{
}

// Makes "  My   Bank " and "my bank" equal. The result is for comparing; accounts are stored with
// their own spelling.
QString VaultAccounts::_normalizeComparableText(const QString &text)
{
    static const QRegularExpression whiteSpaceRun(QStringLiteral("\\s+"));
    return text.trimmed().toLower().replace(whiteSpaceRun, QStringLiteral(" "));
}

// An absent label counts as "", so an account without a label matches a form whose label was left
// blank.
bool VaultAccounts::_hasDuplicateAccount(const QList<OTPAccount> &accounts, const QString &service,
                                         const QString &label)
{
    const QString wantedService = _normalizeComparableText(service);
    const QString wantedLabel = _normalizeComparableText(label);
    return std::any_of(accounts.cbegin(), accounts.cend(), [&](const OTPAccount &account) {
        return _normalizeComparableText(account.service) == wantedService
            && _normalizeComparableText(account.accountLabel.value_or(QString())) == wantedLabel;
    });
}

// Looser spelling is not evened out here: "My  Bank" with two spaces and "My Bank" are two import
// keys, though _hasDuplicateAccount takes them for the same service.
std::pair<QString, QString> VaultAccounts::importKey(const QString &service, const std::optional<QString> &label)
{
    return {service.toLower(), label.value_or(QString()).toLower()};
}

// Counts the time upward until the id is free: at 1000 with "1000" and "1001" taken, the result is
// "1002". The set is not changed, so a caller that needs several ids must insert each one itself.
QString VaultAccounts::freshId(const QSet<QString> &taken, const QString &suffix) const
{
    qint64 ms = m_clock.nowMs();
    QString id = QString::number(ms) + suffix;
    while (taken.contains(id))
        id = QString::number(++ms) + suffix;
    return id;
}

AddAccountResult VaultAccounts::addAccount(const NewAccountInput &input)
{
    // The form's own checks: the service is not trimmed for this test, the secret is.
    if (input.service.isEmpty())
        return {AddAccountResult::Status::ServiceRequired, QStringLiteral("Required"), {}};
    if (input.secret.trimmed().isEmpty())
        return {AddAccountResult::Status::SecretRequired, QStringLiteral("Required"), {}};

    const QString userId = m_vault.sealingUserId();
    TypedBox<OTPAccount> box = m_vault.getUserBox();
    const QList<OTPAccount> existing = box.values();

    const QString service = input.service.trimmed();
    const QString label = input.accountLabel.trimmed();
    if (_hasDuplicateAccount(existing, service, label)) {
        QString message = QStringLiteral("An account for ") + quoted(service);
        if (!label.isEmpty())
            message += QStringLiteral(" and ") + quoted(label);
        message += QStringLiteral(" already exists");
        return {AddAccountResult::Status::Duplicate, message, {}};
    }

    // Stored as typed without white space of any script (a pasted key may carry
    // no-break or ideographic spaces); it must give codes.
    QString secret = input.secret;
    secret.removeIf([](QChar c) { return c.isSpace(); });
    // Measured after the white space is gone, so the spaces of a grouped key do not count toward
    // the limit. It comes before the general check to give the user the more precise message.
    if (Base32Secret::isTooLong(secret))
        return {AddAccountResult::Status::InvalidSecret,
                QStringLiteral("Invalid secret key: longer than 1,024 characters"), {}};
    // The parsed result serves as a test; what gets stored is `secret` as typed, less its white
    // space.
    if (!Base32Secret::from(secret))
        return {AddAccountResult::Status::InvalidSecret, QStringLiteral("Invalid secret key"), {}};
    if (!input.parameters.isValid())
        return {AddAccountResult::Status::InvalidParameters,
                QStringLiteral("These code settings cannot make codes: digits 6 to 10, a period of at least 1 second."),
                {}};

    QSet<QString> ids;
    for (const OTPAccount &account : existing)
        ids.insert(account.id);
    OTPAccount account = OTPAccount::withPlainSecret(freshId(ids, QString()), service, secret,
                                                     nonEmpty(input.issuer.trimmed()), m_clock.now(),
                                                     nonEmpty(label), userId);
    // Has to be set before the put below, which stores the account as it stands.
    account.parameters = input.parameters;
    box.put(account.id, account);
    return {AddAccountResult::Status::Added, QString(), account};
}

_ImportResult VaultAccounts::_importOtpEntries(const QList<OTPImportEntry> &entries)
{
    return importEntries(entries, {});
}

_ImportResult VaultAccounts::importCsv(const CsvImport &file)
{
    if (file.refusal != CsvImport::Refusal::None)
        return {0, OTPImportService::refusalText(file.refusal)};
    return importEntries(file.entries, skippedRows(file));
}

QStringList VaultAccounts::skippedRows(const CsvImport &file)
{
    QStringList out;
    if (file.invalidSecretRows > 0)
        out << plural(file.invalidSecretRows, QStringLiteral("row")) + QStringLiteral(" without a valid secret");
    if (file.longFieldRows > 0)
        out << plural(file.longFieldRows, QStringLiteral("row")) + QStringLiteral(" with a field over 4,096 characters");
    return out;
}

_ImportResult VaultAccounts::importEntries(const QList<OTPImportEntry> &entries, const QStringList &skippedRows)
{
    TypedBox<OTPAccount> box = m_vault.getUserBox();
    const QList<OTPAccount> stored = box.values();

    // One look-up per entry whatever the size of the vault. New entries join the
    // set, so a second entry with the same pair in the same list is a duplicate too.
    QSet<std::pair<QString, QString>> known;
    QSet<QString> ids;
    known.reserve(stored.size() + entries.size());
    ids.reserve(stored.size() + entries.size());
    for (const OTPAccount &account : stored) {
        known.insert(importKey(account.service, account.accountLabel));
        ids.insert(account.id);
    }

    QList<std::pair<BoxKey, Value>> batch;
    batch.reserve(entries.size());
    // Stored as milliseconds either way; in UTC the time needs no zone look-up per record.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs(), Qt::UTC);
    // Every entry is sealed for the same owner: derive the pad once.
    const QByteArray pad = m_vault.sealingKey();
    int imported = 0;
    int duplicates = 0;
    for (const OTPImportEntry &entry : entries) {
        // A set does not grow when it already holds the pair, so comparing sizes finds a duplicate
        // with a single look-up.
        const qsizetype before = known.size();
        known.insert(importKey(entry.service, entry.accountLabel));
        if (known.size() == before) {
            ++duplicates;
            continue;
        }
        // The suffix numbers the accounts taken so far: at time 1000 they become "1000_0",
        // "1000_1" and so on, even within one millisecond. A skipped duplicate uses up no number.
        const QString id = freshId(ids, QLatin1Char('_') + QString::number(imported));
        ids.insert(id);
        OTPAccount account(id, entry.service, EncryptionService::encryptWithKeyBytes(entry.secret, pad),
                           nonEmpty(entry.issuer), now, entry.accountLabel);
        account.parameters = entry.parameters;
        // The raw box takes whole records, so the type id that getUserBox opens the box with is
        // given here by hand. `account` is moved from and must not be used afterwards.
        batch.append({BoxKey(id), StoredRecord{VaultRepository::otpAccountTypeId, std::move(account)}});
        ++imported;
    }
    // One append and one flush for the whole import; a failure stores nothing.
    box.raw().putAll(batch);

    // Also reached when every entry was a duplicate; this message names the skipped rows but not
    // the duplicates.
    if (imported == 0) {
        QString message = QStringLiteral("No new accounts imported.");
        if (!skippedRows.isEmpty())
            message += QStringLiteral(" Skipped ") + skippedRows.join(QStringLiteral(", ")) + QLatin1Char('.');
        return {0, message};
    }
    // Duplicates come first, then the caller's notes: "Imported 3 accounts, skipped 1 duplicate, 2
    // rows without a valid secret."
    QStringList skipped;
    if (duplicates >= 1)
        skipped << plural(duplicates, QStringLiteral("duplicate"));
    skipped += skippedRows;
    QString message = QStringLiteral("Imported ") + plural(imported, QStringLiteral("account"));
    if (!skipped.isEmpty())
        message += QStringLiteral(", skipped ") + skipped.join(QStringLiteral(", "));
    return {imported, message + QLatin1Char('.')};
}
