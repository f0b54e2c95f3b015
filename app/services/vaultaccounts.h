#pragma once

#include "models/otpaccount.h"
#include "services/otpimportservice.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class Clock;
class VaultRepository;

// What the user typed on the add form.
struct NewAccountInput
{
    QString service;
    QString accountLabel;
    QString issuer;
    QString secret;
    OtpParameters parameters;   // the form's advanced section or a pasted link
};

// The outcome of adding one account by hand.
struct AddAccountResult
{
    enum class Status { Added, ServiceRequired, SecretRequired, Duplicate, InvalidSecret, InvalidParameters };
    Status status = Status::Added;
    QString message;       // the text shown to the user; empty when added
    OTPAccount account;    // the stored account when added
};

// The outcome of an import: how many were stored and the summary for the user.
struct _ImportResult
{
    int importedCount = 0;
    QString message;
};

// Adds accounts to the current user's vault, by hand or from import entries, with
// the form rules and the duplicate rules of each path.
class VaultAccounts final
{
public:
    VaultAccounts(VaultRepository &vault, const Clock &clock);

    // The vault these accounts go to, for screens that read it beside an import.
    [[nodiscard]] VaultRepository &vault() const { return m_vault; }

    // Validates, refuses duplicates, seals the secret with the current user and
    // stores the account. Throws StoreError when the vault cannot be written.
    [[nodiscard]] AddAccountResult addAccount(const NewAccountInput &input);

    // Stores the entries that are not in the vault yet, in one write. Throws
    // StoreError, and then stores none of them.
    [[nodiscard]] _ImportResult _importOtpEntries(const QList<OTPImportEntry> &entries);
    // The same for a parsed file; the message also counts the rows the file skipped.
    // A refused file stores nothing and gives its refusal as the message.
    [[nodiscard]] _ImportResult importCsv(const CsvImport &file);
    // Stores the entries that are not in the vault yet, in one write; the message
    // counts the duplicates and ends with `skippedNotes` ("2 refused entries").
    // Throws StoreError, and then stores none of them.
    [[nodiscard]] _ImportResult importEntries(const QList<OTPImportEntry> &entries, const QStringList &skippedNotes);
    // What the file skipped, for the user: "2 rows without a valid secret", ...
    [[nodiscard]] static QStringList skippedRows(const CsvImport &file);

    // What makes two imported accounts the same: service and label in lower case,
    // an absent label as "". The import and its preview both go by it.
    [[nodiscard]] static std::pair<QString, QString> importKey(const QString &service,
                                                               const std::optional<QString> &label);

    [[nodiscard]] static QString _normalizeComparableText(const QString &text);
    [[nodiscard]] static bool _hasDuplicateAccount(const QList<OTPAccount> &accounts, const QString &service,
                                                   const QString &label);

private:
    // A time-based id that `taken` does not hold yet: two adds within one
    // millisecond must not overwrite each other.
    [[nodiscard]] QString freshId(const QSet<QString> &taken, const QString &suffix) const;

    VaultRepository &m_vault;
    const Clock &m_clock;
};
