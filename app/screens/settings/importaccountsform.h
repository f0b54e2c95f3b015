#pragma once

#include "models/otpaccount.h"
#include "services/otpimportservice.h"
#include "transfer/importpreview.h"
#include "transfer/transferfile.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>

class FilePicker;

// The "Import Accounts" dialog's state: the chosen export file, read by its content
// whatever its name; the password an encrypted one needs; the preview of what the
// import would do to each entry; the line in red; and whether the picker is open,
// the file is being opened or the import runs. The import itself is the settings
// screen's (`import`), which closes the dialog with close() when it is done.
class ImportAccountsForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportAccountsForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString passwordLabel READ passwordLabel CONSTANT)
    Q_PROPERTY(QString passwordText READ passwordText CONSTANT)
    Q_PROPERTY(QString openText READ openText CONSTANT)
    Q_PROPERTY(QString importText READ importText NOTIFY changed)
    Q_PROPERTY(QString chooseText READ chooseText NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    Q_PROPERTY(QString readyText READ readyText NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool needsPassword READ needsPassword NOTIFY changed)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY changed)
    Q_PROPERTY(bool picking READ picking NOTIFY changed)
    Q_PROPERTY(bool opening READ opening NOTIFY changed)
    Q_PROPERTY(bool importing READ importing NOTIFY changed)
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY changed)
    Q_PROPERTY(bool canOpen READ canOpen NOTIFY changed)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)
    Q_PROPERTY(bool canImport READ canImport NOTIFY changed)

public:
    using Importer = std::function<QCoro::Task<>(ImportAccountsForm *form)>;
    // The vault's accounts the preview compares with; throws StoreError.
    using VaultReader = std::function<QList<OTPAccount>()>;

    ImportAccountsForm(FilePicker &files, VaultReader vault, Importer import, QObject *parent = nullptr);

    [[nodiscard]] static QString title() { return QStringLiteral("Import Accounts"); }
    [[nodiscard]] static QString text()
    {
        return QStringLiteral("Choose an export file from another authenticator, a list of otpauth links, a CSV "
                              "file with columns such as Service, Account, Secret, or a backup made here.");
    }
    [[nodiscard]] static QString cancelText() { return QStringLiteral("Cancel"); }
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
    // The chosen file's name without its folder; empty while none is chosen.
    [[nodiscard]] QString fileName() const { return m_fileName; }
    // The preview's summary, "3 new, 1 duplicate, 2 refused"; empty without a preview.
    [[nodiscard]] QString readyText() const;
    [[nodiscard]] QString error() const { return m_error; }
    // Under the password field: "Wrong password." or why the file did not open.
    [[nodiscard]] QString passwordError() const { return m_passwordError; }
    // See importPreviewRows().
    [[nodiscard]] QVariantList rows() const { return m_rows; }
    [[nodiscard]] bool needsPassword() const { return m_needsPassword; }
    [[nodiscard]] bool hasPreview() const { return m_hasPreview; }
    [[nodiscard]] bool picking() const { return m_picking; }
    [[nodiscard]] bool opening() const { return m_opening; }
    [[nodiscard]] bool importing() const { return m_importing; }
    [[nodiscard]] bool canChoose() const { return !m_importing && !m_picking && !m_opening; }
    [[nodiscard]] bool canOpen() const { return m_needsPassword && !m_opening && !m_importing && !m_picking; }
    [[nodiscard]] bool canCancel() const { return !m_importing; }
    [[nodiscard]] bool canImport() const { return !m_importing && m_hasPreview && m_preview.newCount > 0; }
    [[nodiscard]] const ImportPreview &preview() const { return m_preview; }
    // What the import takes: the entries not refused, new and duplicate.
    [[nodiscard]] const QList<OTPImportEntry> &entries() const { return m_preview.accepted; }
    [[nodiscard]] QStringList skippedNotes() const { return m_preview.skippedNotes(); }
    [[nodiscard]] bool isOpen() const { return m_open; }

    // Intents of the view.
    Q_INVOKABLE void chooseFile();
    Q_INVOKABLE void openFile(const QString &password);
    Q_INVOKABLE void startImport();

    // The flows behind the intents; tests await them.
    QCoro::Task<> chooseFileFlow();
    QCoro::Task<> openFileFlow(QString password);
    QCoro::Task<> importFlow();

    // Closes the dialog (the import is done).
    void close();
    // The dialog has closed, by whatever way; late results are dropped.
    void markClosed() { m_open = false; }

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    // Shows the preview of `file`'s entries against the vault.
    void showPreview(const TransferFile &file);
    // Forgets the chosen file and shows `error`.
    void refuse(QString error);
    void forgetFile();

    FilePicker &m_files;
    VaultReader m_vault;
    Importer m_import;
    // An encrypted file's bytes until its password opens it.
    QByteArray m_content;
    TransferFile::Format m_format = TransferFile::Format::Unknown;
    ImportPreview m_preview;
    QVariantList m_rows;
    QString m_fileName;
    QString m_error;
    QString m_passwordError;
    bool m_needsPassword = false;
    bool m_hasPreview = false;
    bool m_picking = false;
    bool m_opening = false;
    bool m_importing = false;
    bool m_open = true;
    // Bumped by every new pick, so an open that ends after it is dropped.
    int m_generation = 0;
};
