#pragma once

#include "screens/settings/importdialogform.h"

#include <QList>
#include <QString>

class FilePicker;

// The "Import Accounts" dialog's state: the entries of the chosen CSV
// file, read by OTPImportService::parseCsv, its name, the line in red, and whether
// the picker is open or the import runs. Other apps' export files have their own
// dialog (ImportFromAppForm).
class ImportAccountsForm final : public ImportDialogForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportAccountsForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString importText READ importText CONSTANT)
    Q_PROPERTY(QString chooseText READ chooseText NOTIFY changed)
    Q_PROPERTY(QString readyText READ readyText NOTIFY changed)

public:
    ImportAccountsForm(FilePicker &files, Importer import, QObject *parent = nullptr);

    [[nodiscard]] static QString title() { return QStringLiteral("Import Accounts"); }
    [[nodiscard]] static QString text()
    {
        return QStringLiteral("Scan Google Authenticator transfer QR codes, or choose a CSV export with columns "
                              "such as Service, Account, Secret.");
    }
    [[nodiscard]] static QString importText() { return QStringLiteral("Import"); }
    // The picker's confirm button.
    [[nodiscard]] static QString pickerAcceptText() { return QStringLiteral("Import CSV"); }
    // "Choose CSV File" until a file is chosen, then "Change CSV File".
    [[nodiscard]] QString chooseText() const;
    // "3 accounts ready to import", "1 account ready to import"; empty while no
    // file is chosen.
    [[nodiscard]] QString readyText() const;
    // Whenever there are entries: a file of accounts already stored imports none
    // and says so.
    [[nodiscard]] bool canImport() const override { return !m_importing && !m_entries.isEmpty(); }
    [[nodiscard]] const QList<OTPImportEntry> &entries() const override { return m_entries; }

    QCoro::Task<> chooseFileFlow() override;

private:
    // Forgets the chosen file and its entries and shows `error`.
    void refuse(QString error);

    QList<OTPImportEntry> m_entries;
};
