#pragma once

#include "models/otpaccount.h"
#include "screens/settings/importdialogform.h"
#include "transfer/importpreview.h"
#include "transfer/transferfile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

class FilePicker;

// The "Import from another app" dialog's state: the chosen export file, read by its
// content whatever its name (TransferReader: CSV, otpauth link lists, transfer
// links, Aegis, 2FAS, Ente Auth, Bitwarden, a backup made here); the password an
// encrypted one needs; the preview of what the import would do to each entry; and
// whether the file is being opened. The CSV-only "Import Accounts" dialog is
// ImportAccountsForm.
class ImportFromAppForm final : public ImportDialogForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportFromAppForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString passwordLabel READ passwordLabel CONSTANT)
    Q_PROPERTY(QString passwordText READ passwordText CONSTANT)
    Q_PROPERTY(QString openText READ openText CONSTANT)
    Q_PROPERTY(QString importText READ importText NOTIFY changed)
    Q_PROPERTY(QString chooseText READ chooseText NOTIFY changed)
    Q_PROPERTY(QString readyText READ readyText NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool needsPassword READ needsPassword NOTIFY changed)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY changed)
    Q_PROPERTY(bool opening READ opening NOTIFY changed)
    Q_PROPERTY(bool canOpen READ canOpen NOTIFY changed)

public:
    // The vault's accounts the preview compares with; throws StoreError.
    using VaultReader = std::function<QList<OTPAccount>()>;

    ImportFromAppForm(FilePicker &files, VaultReader vault, Importer import, QObject *parent = nullptr);

    [[nodiscard]] static QString title() { return QStringLiteral("Import from another app"); }
    [[nodiscard]] static QString text()
    {
        return QStringLiteral("Choose an export file from another authenticator, a list of otpauth links, a CSV "
                              "file with columns such as Service, Account, Secret, or a backup made here.");
    }
    [[nodiscard]] static QString passwordLabel() { return QStringLiteral("Password"); }
    [[nodiscard]] static QString passwordText()
    {
        return QStringLiteral("This file is encrypted. Enter the password it was exported with.");
    }
    [[nodiscard]] static QString openText() { return QStringLiteral("Open"); }
    // "Import 3" while the preview has new accounts, "Import" otherwise.
    [[nodiscard]] QString importText() const;
    // "Choose File" until a file is chosen, then "Change File".
    [[nodiscard]] QString chooseText() const;
    // The preview's summary, "3 new, 1 duplicate, 2 refused"; empty without a preview.
    [[nodiscard]] QString readyText() const;
    // Under the password field: "Wrong password." or why the file did not open.
    [[nodiscard]] QString passwordError() const { return m_passwordError; }
    // See importPreviewRows().
    [[nodiscard]] QVariantList rows() const { return m_rows; }
    [[nodiscard]] bool needsPassword() const { return m_needsPassword; }
    [[nodiscard]] bool hasPreview() const { return m_hasPreview; }
    [[nodiscard]] bool opening() const { return m_opening; }
    [[nodiscard]] bool canChoose() const override { return ImportDialogForm::canChoose() && !m_opening; }
    [[nodiscard]] bool canOpen() const { return m_needsPassword && !m_opening && !m_importing && !m_picking; }
    // Only while the preview has new accounts.
    [[nodiscard]] bool canImport() const override
    {
        return !m_importing && m_hasPreview && m_preview.newCount > 0;
    }
    [[nodiscard]] const ImportPreview &preview() const { return m_preview; }
    // What the import takes: the entries not refused, new and duplicate.
    [[nodiscard]] const QList<OTPImportEntry> &entries() const override { return m_preview.accepted; }
    [[nodiscard]] QStringList skippedNotes() const override { return m_preview.skippedNotes(); }

    // Intent of the view.
    Q_INVOKABLE void openFile(const QString &password);

    // The flows behind the intents; tests await them.
    QCoro::Task<> chooseFileFlow() override;
    QCoro::Task<> openFileFlow(QString password);

private:
    // Shows the preview of `file`'s entries against the vault.
    void showPreview(const TransferFile &file);
    // Forgets the chosen file and shows `error`.
    void refuse(QString error);
    void forgetFile();

    VaultReader m_vault;
    // An encrypted file's bytes until its password opens it.
    QByteArray m_content;
    TransferFile::Format m_format = TransferFile::Format::Unknown;
    ImportPreview m_preview;
    QVariantList m_rows;
    QString m_passwordError;
    bool m_needsPassword = false;
    bool m_hasPreview = false;
    bool m_opening = false;
    // Bumped by every new pick, so an open that ends after it is dropped.
    int m_generation = 0;
};
