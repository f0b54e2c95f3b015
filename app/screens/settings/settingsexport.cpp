/*
 * Writes the vault's accounts to a file the user picks. The export first makes sure there is
 * something to save, then awaits the authenticator, and only after that shows the form. The form's
 * callback runs the save flow, which picks a path, collects the accounts, builds the bytes on
 * another thread and writes them back on this one. The two flows overlap, since the dialog can
 * close while a save is waiting, so both guard this object and the save flow also guards the form.
 */
#include "screens/settings/settingsexport.h"

#include "lock/applockservice.h"
#include "platform/dialoghost.h"
#include "platform/filepicker.h"
#include "platform/logging.h"
#include "platform/messenger.h"
#include "screens/settings/exportaccountsform.h"
#include "screens/settings/offthread.h"
#include "services/vaultrepository.h"
#include "transfer/exportfile.h"
#include "transfer/transferexport.h"
#include "transfer/vaultexport.h"

#include <QPointer>
#include <exception>

namespace {

// The save dialog's offer for each format.
FilePickRequest saveRequest(ExportAccountsForm::Format format)
{
    FilePickRequest request;
    request.title = QStringLiteral("Export Accounts");
    request.acceptLabel = QStringLiteral("Save");
    request.save = true;
    // There is no default case, so a compiler with switch warnings enabled points here when a
    // format is added.
    switch (format) {
    case ExportAccountsForm::Format::EncryptedBackup:
        request.suggestedName = QStringLiteral("corvantix-backup.txt");
        request.nameFilters = {QStringLiteral("Text files (*.txt)")};
        break;
    case ExportAccountsForm::Format::AegisJson:
        request.suggestedName = QStringLiteral("corvantix-backup.json");
        request.nameFilters = {QStringLiteral("JSON files (*.json)")};
        break;
    case ExportAccountsForm::Format::LinkList:
        request.suggestedName = QStringLiteral("corvantix-links.txt");
        request.nameFilters = {QStringLiteral("Text files (*.txt)")};
        break;
    }
    return request;
}

// Runs on the worker thread, so it uses its arguments alone. The password and limits matter only
// to the encrypted backup.
QByteArray exportBytes(const QList<OTPImportEntry> &accounts, ExportAccountsForm::Format format,
                       const QString &password, EnteCrypt::Limits limits)
{
    switch (format) {
    case ExportAccountsForm::Format::EncryptedBackup:
        return TransferExport::enteEncrypted(accounts, password, limits);
    case ExportAccountsForm::Format::AegisJson:
        return TransferExport::aegisJson(accounts);
    case ExportAccountsForm::Format::LinkList:
        // Leaves the switch for the return below, which gives the function a result on every path.
        break;
    }
    return TransferExport::linkList(accounts).toUtf8();
}

QString accountsText(qsizetype count)
{
    // Gives "1 account" for 1, but "0 accounts" and "2 accounts" otherwise.
    return QString::number(count) + (count == 1 ? QStringLiteral(" account") : QStringLiteral(" accounts"));
}

} // namespace

SettingsExport::SettingsExport(const UiContext &ctx, VaultRepository &vault, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_vault(vault)
{
    // The app PIN only, as for showing a secret: the file holds every secret.
    m_authenticate = [lock = &ctx.lock, self = QPointer<QObject>(this)]() -> QCoro::Task<bool> {
        return lock->authenticateWithPinOnly(self);
    };
}

void SettingsExport::setAuthenticator(Authenticator authenticator)
{
    // Must hold a callable, since _exportAccounts() calls it without testing it. The new one
    // applies from the next export on.
    m_authenticate = std::move(authenticator);
}

void SettingsExport::exportAccounts()
{
    QCoro::connect(_exportAccounts(), this, [] {});
}

QCoro::Task<> SettingsExport::_exportAccounts()
{
    QPointer<SettingsExport> self(this);
    try {
        // Checked before the PIN, so a user with an empty vault is not asked to unlock for
        // nothing. Reading can throw, hence the try block.
        if (m_vault.accountsNewestFirst().isEmpty()) {
            show(Message::Kind::Warning, QStringLiteral("No accounts to export."));
            co_return;
        }
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Export: reading the vault failed:")
                                   << QString::fromUtf8(error.what());
        show(Message::Kind::Error, QStringLiteral("Could not read your accounts."));
        co_return;
    }
    // A copy: the authenticator may be replaced while its check is running.
    const Authenticator authenticate = m_authenticate;
    const bool allowed = co_await authenticate();
    // A refused check ends the export without a message from here.
    if (!self || !allowed)
        co_return;

    // The view reads the form until it has closed; a screen closed meanwhile takes it along.
    auto *form = new ExportAccountsForm([this](ExportAccountsForm *saving) { return saveFlow(saving); }, this);
    const Ui::DialogKind kind = Ui::DialogKind::ExportAccounts;
    QObject *formObject = form;
    const QVariant closed = co_await m_ctx.dialogs.showForm(kind, formObject);
    Q_UNUSED(closed);
    if (!self)
        co_return;
    // saveFlow() may still be waiting for the file picker or the worker when the dialog closes. It
    // tests its own pointer to the form when it resumes, and deleteLater() puts the deletion off
    // to the event loop.
    form->markClosed();
    form->deleteLater();
}

QCoro::Task<> SettingsExport::saveFlow(ExportAccountsForm *form)
{
    QPointer<SettingsExport> self(this);
    QPointer<ExportAccountsForm> dialog(form);
    // Format and password are copied before the picker opens, so the suggested file name, the
    // content and the password belong to the same choice even if the form changes or disappears.
    const ExportAccountsForm::Format format = form->format();
    const QString password = form->password();

    FilePickRequest request = saveRequest(format);
    const std::optional<QString> path = co_await m_ctx.files.pickFile(std::move(request));
    if (!self || !dialog || !dialog->isOpen() || !path)
        co_return;   // nothing chosen: the dialog stays for another try

    VaultExport vault;
    try {
        // Collected only once a path is chosen, so the file reflects the vault as it is now, not
        // as it was when the dialog opened.
        vault = VaultExport::collect(m_vault);
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Export: reading the vault failed:")
                                   << QString::fromUtf8(error.what());
        dialog->close();
        show(Message::Kind::Error, QStringLiteral("Could not read your accounts."));
        co_return;
    }
    // The earlier emptiness check counted stored accounts. Here there may be accounts of which
    // none could be opened, and no file is written for those.
    if (vault.accounts.isEmpty()) {
        dialog->close();
        show(Message::Kind::Error, QStringLiteral("None of your accounts could be opened, so nothing was exported."));
        co_return;
    }

    dialog->setBusy(true);
    // Sealing derives the key slowly on purpose: off the window's thread.
    auto work = [accounts = vault.accounts, format, password, limits = m_limits] {
        return exportBytes(accounts, format, password, limits);
    };
    QCoro::Task<QByteArray> making = runOffThread(std::move(work));
    QByteArray bytes = co_await making;
    // If the screen closed during the work, the result is dropped and no file is written.
    if (!self)
        co_return;
    const std::optional<QString> failed = ExportFile::write(*path, bytes);
    // The Aegis and link formats carry the secrets unencrypted, so the buffer is overwritten once
    // the write has been tried, whether or not it succeeded.
    bytes.fill('\0');
    if (dialog) {
        dialog->setBusy(false);
        dialog->close();
    }
    if (failed) {
        show(Message::Kind::Error, *failed);
        co_return;
    }
    // With 5 accounts written and 1 unreadable this gives "Exported 5 accounts. 1 account could
    // not be opened and was left out.", shown as a warning instead of a success.
    QString text = QStringLiteral("Exported ") + accountsText(vault.accounts.size()) + QLatin1Char('.');
    if (vault.unreadable > 0) {
        text += QLatin1Char(' ') + accountsText(vault.unreadable)
            + (vault.unreadable == 1 ? QStringLiteral(" could not be opened and was left out.")
                                     : QStringLiteral(" could not be opened and were left out."));
    }
    show(vault.unreadable == 0 ? Message::Kind::Success : Message::Kind::Warning, std::move(text));
}

void SettingsExport::show(Message::Kind kind, QString text)
{
    m_ctx.messenger.show(Message::lasting(kind, std::move(text)));
}
