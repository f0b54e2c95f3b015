/*
 * Sorts a file's entries into new, duplicate and refused against the accounts in a vault, and
 * words the result. build() makes one pass in file order with a set of account keys, filling the
 * rows, the accepted list and the counts together. summary() and skippedNotes() only format those
 * counts.
 */
#include "transfer/importpreview.h"

#include "services/vaultaccounts.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

QString count(qsizetype n, const QString &word)
{
    return QString::number(n) + u' ' + word;
}

} // namespace

QString ImportPreviewRow::outcomeText() const
{
    switch (outcome) {
    case Outcome::New:
        return u"New"_s;
    case Outcome::Duplicate:
        return u"Duplicate"_s;
    case Outcome::Refused:
        break;
    }
    return u"Refused: "_s + reason;
}

ImportPreview ImportPreview::build(const TransferFile &file, const QList<OTPAccount> &vault)
{
    const QList<TransferEntry> &entries = file.entries;
    // Holds the vault's keys and then those of the entries already accepted, so that repeats
    // within the file count as duplicates too.
    QSet<std::pair<QString, QString>> known;
    known.reserve(vault.size() + entries.size());
    for (const OTPAccount &account : vault)
        known.insert(VaultAccounts::importKey(account.service, account.accountLabel));

    ImportPreview preview;
    preview.skippedRows = file.skippedRows;
    preview.rows.reserve(entries.size());
    preview.accepted.reserve(entries.size());
    for (const TransferEntry &entry : entries) {
        const OTPImportEntry &account = entry.account;
        ImportPreviewRow row{account.service, account.accountLabel.value_or(QString()), entry.typeName,
                             ImportPreviewRow::Outcome::New, entry.reason};
        // Refused entries never add their key, so a later usable entry with the same names can
        // still count as new.
        if (entry.refusal != TransferEntry::Refusal::None) {
            row.outcome = ImportPreviewRow::Outcome::Refused;
        } else if (account.service.trimmed().isEmpty()) {
            // Nothing to show the account by on its card.
            row.outcome = ImportPreviewRow::Outcome::Refused;
            row.reason = u"No service name"_s;
        } else {
            // The set grows only for an unseen key. With one vault account and a file listing
            // another one twice, its size goes from 1 to 2 (New) and then stays at 2 (Duplicate).
            const qsizetype before = known.size();
            known.insert(VaultAccounts::importKey(account.service, account.accountLabel));
            row.outcome = known.size() == before ? ImportPreviewRow::Outcome::Duplicate : ImportPreviewRow::Outcome::New;
            preview.accepted.append(account);
        }
        if (row.outcome == ImportPreviewRow::Outcome::New)
            ++preview.newCount;
        else if (row.outcome == ImportPreviewRow::Outcome::Duplicate)
            ++preview.duplicateCount;
        else if (row.outcome == ImportPreviewRow::Outcome::Refused)
            ++preview.refusedCount;
        preview.rows.append(std::move(row));
    }
    return preview;
}

QString ImportPreview::summary() const
{
    return count(newCount, u"new"_s) + u", "_s
        + count(duplicateCount, duplicateCount == 1 ? u"duplicate"_s : u"duplicates"_s) + u", "_s
        + count(refusedCount, u"refused"_s);
}

QStringList ImportPreview::skippedNotes() const
{
    // Duplicates are left out here; the list is empty when nothing was refused or skipped.
    QStringList notes;
    if (refusedCount > 0)
        notes << count(refusedCount, refusedCount == 1 ? u"refused entry"_s : u"refused entries"_s);
    if (skippedRows > 0)
        notes << count(skippedRows, skippedRows == 1 ? u"unusable row"_s : u"unusable rows"_s);
    return notes;
}
