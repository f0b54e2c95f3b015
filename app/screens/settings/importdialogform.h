#pragma once

#include "platform/filepicker.h"
#include "services/otpimportservice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What the two import dialogs of the settings screen share: the file picker, the
// chosen file's name, the line in red, whether the picker is open or the import
// runs, and the import itself, which is the settings screen's (`import`): it
// stores entries() and closes the dialog with close() when it is done.
// ImportAccountsForm reads a CSV file, ImportFromAppForm any export
// file the app reads.
class ImportDialogForm : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportDialogForm)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool picking READ picking NOTIFY changed)
    Q_PROPERTY(bool importing READ importing NOTIFY changed)
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY changed)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)
    Q_PROPERTY(bool canImport READ canImport NOTIFY changed)

public:
    using Importer = std::function<QCoro::Task<>(ImportDialogForm *form)>;

    [[nodiscard]] static QString cancelText() { return QStringLiteral("Cancel"); }
    // The chosen file's name without its folder; empty while none is chosen.
    [[nodiscard]] QString fileName() const { return m_fileName; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool picking() const { return m_picking; }
    [[nodiscard]] bool importing() const { return m_importing; }
    [[nodiscard]] virtual bool canChoose() const { return !m_importing && !m_picking; }
    [[nodiscard]] bool canCancel() const { return !m_importing; }
    [[nodiscard]] virtual bool canImport() const = 0;
    // What Import hands to the import, and what the import's message adds after
    // its own counts ("2 refused entries").
    [[nodiscard]] virtual const QList<OTPImportEntry> &entries() const = 0;
    [[nodiscard]] virtual QStringList skippedNotes() const { return {}; }
    [[nodiscard]] bool isOpen() const { return m_open; }

    // Intents of the view.
    Q_INVOKABLE void chooseFile();
    Q_INVOKABLE void startImport();

    // The flows behind the intents; tests await them.
    virtual QCoro::Task<> chooseFileFlow() = 0;
    QCoro::Task<> importFlow();

    // Closes the dialog (the import is done).
    void close();
    // The dialog has closed, by whatever way; late results are dropped.
    void markClosed() { m_open = false; }

Q_SIGNALS:
    void changed();
    void closeRequested();

protected:
    ImportDialogForm(FilePicker &files, Importer import, QObject *parent);

    // Sets picking, clears the error and opens the picker. The chosen file's path;
    // absent when nothing was chosen (picking is cleared then) or when the dialog
    // closed meanwhile (nothing is changed then; the caller stops too).
    QCoro::Task<std::optional<QString>> pick(FilePickRequest request);

    QString m_fileName;
    QString m_error;
    bool m_picking = false;
    bool m_importing = false;

private:
    FilePicker &m_files;
    Importer m_import;
    bool m_open = true;
};
