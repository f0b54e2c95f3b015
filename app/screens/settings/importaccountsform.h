#pragma once

#include "services/otpimportservice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class FilePicker;

// The "Import Accounts" dialog's state: the entries of the chosen CSV file, its
// name, the line in red, and whether the picker is open or the import runs. The
// import itself is the settings screen's (`import`), which closes the dialog with
// close() when it is done.
class ImportAccountsForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportAccountsForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString importText READ importText CONSTANT)
    Q_PROPERTY(QString chooseText READ chooseText NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    Q_PROPERTY(QString readyText READ readyText NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool picking READ picking NOTIFY changed)
    Q_PROPERTY(bool importing READ importing NOTIFY changed)
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY changed)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)
    Q_PROPERTY(bool canImport READ canImport NOTIFY changed)

public:
    using Importer = std::function<QCoro::Task<>(ImportAccountsForm *form)>;

    ImportAccountsForm(FilePicker &files, Importer import, QObject *parent = nullptr);

    [[nodiscard]] static QString title() { return QStringLiteral("Import Accounts"); }
    [[nodiscard]] static QString text()
    {
        return QStringLiteral("Scan Google Authenticator transfer QR codes, or choose a CSV export with columns "
                              "such as Service, Account, Secret.");
    }
    [[nodiscard]] static QString cancelText() { return QStringLiteral("Cancel"); }
    [[nodiscard]] static QString importText() { return QStringLiteral("Import"); }
    // "Choose CSV File" until a file is chosen, then "Change CSV File".
    [[nodiscard]] QString chooseText() const;
    // The chosen file's name without its folder; empty while none is chosen.
    [[nodiscard]] QString fileName() const { return m_fileName; }
    // "3 accounts ready to import"; empty while no file is chosen.
    [[nodiscard]] QString readyText() const;
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool picking() const { return m_picking; }
    [[nodiscard]] bool importing() const { return m_importing; }
    [[nodiscard]] bool canChoose() const { return !m_importing && !m_picking; }
    [[nodiscard]] bool canCancel() const { return !m_importing; }
    [[nodiscard]] bool canImport() const { return !m_importing && !m_entries.isEmpty(); }
    [[nodiscard]] const QList<OTPImportEntry> &entries() const { return m_entries; }
    [[nodiscard]] bool isOpen() const { return m_open; }

    // Intents of the view.
    Q_INVOKABLE void chooseFile();
    Q_INVOKABLE void startImport();

    // The flows behind the intents; tests await them.
    QCoro::Task<> chooseFileFlow();
    QCoro::Task<> importFlow();

    // Closes the dialog (the import is done).
    void close();
    // The dialog has closed, by whatever way; late results are dropped.
    void markClosed() { m_open = false; }

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    // Forgets the chosen file and shows `error`.
    void refuse(QString error);

    FilePicker &m_files;
    Importer m_import;
    QList<OTPImportEntry> m_entries;
    QString m_fileName;
    QString m_error;
    bool m_picking = false;
    bool m_importing = false;
    bool m_open = true;
};
