/*
 * Runs the imports and the clearing of the vault as coroutines that wait on dialogs and requests.
 * Both import dialogs share one path: the form calls back with itself, its entries go into the
 * vault, then the dialog closes and a message reports the result. Clearing first finds out whether
 * the cloud could restore the accounts, lets that answer shape the wording, and then branches into
 * a local or an everywhere clear. The screen can be closed during any wait, so a QPointer to this
 * object is checked before members are used again.
 */
#include "screens/settings/settingsdatatools.h"

#include "account/accountapiclient.h"
#include "account/accountimport.h"
#include "account/notificationclient.h"
#include "account/vaultsync.h"
#include "platform/dialoghost.h"
#include "platform/logging.h"
#include "platform/navigator.h"
#include "screens/home/deleterequests.h"
#include "screens/settings/deletecodeform.h"
#include "screens/settings/importaccountsform.h"
#include "screens/settings/importfromappform.h"
#include "services/currentuser.h"
#include "services/vaultrepository.h"
#include "storage/storeerror.h"

#include <QPointer>

SettingsDataTools::SettingsDataTools(const UiContext &ctx, Services services, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_services(std::move(services))
{
}

void SettingsDataTools::importAccounts()
{
    QCoro::connect(_showImportAccountsDialog(), this, [] {});
}

void SettingsDataTools::importFromAnotherApp()
{
    QCoro::connect(showImportFromAppDialog(), this, [] {});
}

// The form is a child of this object and gets the import step as a callback, so it needs to know
// nothing of the vault or the services.
QCoro::Task<> SettingsDataTools::_showImportAccountsDialog()
{
    auto *form = new ImportAccountsForm(
        m_ctx.files, [this](ImportDialogForm *importing) { return importFromFormFlow(importing); }, this);
    co_await showImportDialog(Ui::DialogKind::ImportAccounts, form);
}

// Besides the import step this form gets a reader for the vault's accounts. It is a callback, so
// the accounts are read when the form asks and not when the dialog opens.
QCoro::Task<> SettingsDataTools::showImportFromAppDialog()
{
    auto *form = new ImportFromAppForm(
        m_ctx.files, [this] { return m_services.accounts.vault().accountsNewestFirst(); },
        [this](ImportDialogForm *importing) { return importFromFormFlow(importing); }, this);
    co_await showImportDialog(Ui::DialogKind::ImportFromApp, form);
}

// Takes over a form made by the caller and completes once the dialog has closed. The form is a
// child of this object, so if this object is gone, the form is too and must not be touched.
QCoro::Task<> SettingsDataTools::showImportDialog(Ui::DialogKind kind, ImportDialogForm *form)
{
    QPointer<SettingsDataTools> self(this);
    // The view reads the form until it has closed; a screen closed meanwhile takes it along.
    QObject *formObject = form;
    const QVariant closed = co_await m_ctx.dialogs.showForm(kind, formObject);
    Q_UNUSED(closed);
    if (!self)
        co_return;
    // An import may still be running when the user closes the dialog. Marking the form closed lets
    // importFromFormFlow() see that and skip its own close; deleteLater() then leaves the deletion
    // to the event loop.
    form->markClosed();
    form->deleteLater();
}

// Entries and notes are copied out before the wait, because the form may be deleted while the
// import runs. The two pointers are checked apart: the dialog can be gone while the screen is
// still there, and then the result is still reported.
QCoro::Task<> SettingsDataTools::importFromFormFlow(ImportDialogForm *form)
{
    QPointer<SettingsDataTools> self(this);
    QPointer<ImportDialogForm> dialog(form);
    QList<OTPImportEntry> entries = form->entries();
    QStringList skippedNotes = form->skippedNotes();
    const _ImportResult result = co_await _importOtpEntries(std::move(entries), std::move(skippedNotes));
    if (dialog && dialog->isOpen())
        dialog->close();
    if (!self)
        co_return;
    // An import that added nothing, for example because all entries were in the vault already,
    // gets a warning tone; one new account is enough for success.
    showFloating(result.importedCount == 0 ? Message::Kind::Warning : Message::Kind::Success, result.message);
}

// The clients and the task are locals of this coroutine, so they live until the import has
// finished.
QCoro::Task<_ImportResult> SettingsDataTools::_importOtpEntries(QList<OTPImportEntry> entries,
                                                                 QStringList skippedNotes)
{
    const AccountImportClients clients{m_services.api, m_services.vault, m_services.notifications,
                                       m_services.accounts};
    auto importing = importIntoVault(clients, std::move(entries), std::move(skippedNotes));
    co_return co_await importing;
}

void SettingsDataTools::clearAllData()
{
    QCoro::connect(_clearAllData(), this, [] {});
}

// Works in three steps: find out whether the cloud holds all accounts, ask where to delete, then
// hand over to the matching flow. Nothing is deleted here; both flows ask once more or demand a
// code.
QCoro::Task<> SettingsDataTools::_clearAllData()
{
    QPointer<SettingsDataTools> self(this);
    // The promise of a restore holds only while the cloud copy has every account.
    std::optional<QStringList> ids;
    // The optional tells two cases apart: an empty list means the vault was read and has no
    // accounts, no list means it could not be read. Reading may fail halfway, so the handler drops
    // the partial list; checking just those ids could promise a restore for accounts that were
    // never checked.
    try {
        ids.emplace();
        for (const OTPAccount &account : m_services.accounts.vault().accountsNewestFirst())
            ids->append(account.id);
    } catch (const std::exception &error) {
        ids.reset();   // unknown accounts: no promise
        qCWarning(lcApp).noquote() << QStringLiteral("Settings: reading the vault failed:")
                                   << QString::fromUtf8(error.what());
    }
    // Stays false when the vault could not be read, which selects the wording that warns of a
    // final loss.
    bool restorable = false;
    if (ids)
        restorable = co_await m_services.vault.cloudHoldsAll(std::move(*ids));
    if (!self)
        co_return;

    DeleteChoiceRequest choice;
    choice.title = QStringLiteral("Clear All Data");
    choice.titleIcon = QStringLiteral("warning");
    choice.text = QStringLiteral("This will permanently delete ALL your OTP accounts.");
    choice.localTitle = QStringLiteral("This device only");
    if (restorable) {
        choice.localLine = QStringLiteral("Other devices keep their copies. You can re-sync from cloud later.");
    } else {
        choice.localLine = QStringLiteral("There is no cloud copy to restore them from, so this cannot be undone. "
                                          "Export first to keep a backup.");
        // Set in this case only. While it is empty the loop below does not start an export.
        choice.exportLabel = QStringLiteral("Export first");
    }
    choice.signedIn = true;   // the everywhere tile always answers; the sign-in check comes after
    choice.everywhereTitle = QStringLiteral("Everywhere (all devices + cloud)");
    choice.everywhereLine = QStringLiteral("Permanent. Requires OTP verification.");
    choice.everywhereResult = QStringLiteral("everywhere");
    choice.everywhereIcon = QStringLiteral("cloud-off");
    choice.chevrons = true;
    QVariant answer;
    // Repeats while the answer is an export. For example "export", then "local" shows the choice
    // twice, with one export between, and ends in the local clear. The request is passed again
    // unchanged, so the text keeps the cloud answer found before the loop.
    for (;;) {
        answer = co_await m_ctx.dialogs.show(choice);
        if (!self)
            co_return;
        if (answer.toString() != QLatin1String("export") || choice.exportLabel.isEmpty() || !m_services.exportAccounts)
            break;
        // Back to the choice once the backup is written (or given up).
        co_await m_services.exportAccounts();
        if (!self)
            co_return;
    }
    const QString where = answer.toString();
    // A dialog dismissed without an answer, a cancel and an empty answer all leave the vault as it
    // is.
    if (!answer.isValid() || where == QLatin1String("cancel") || where.isEmpty())
        co_return;
    if (where == QLatin1String("local"))
        co_await clearLocalFlow(restorable);
    else
        co_await clearEverywhereFlow();
}

// The flag changes the words and the tone, not the deletion, which is the same in both cases.
QCoro::Task<> SettingsDataTools::clearLocalFlow(bool restorable)
{
    QPointer<SettingsDataTools> self(this);
    ConfirmRequest confirm;
    if (restorable) {
        confirm.title = QStringLiteral("Delete local copy?");
        confirm.text =
            QStringLiteral("All accounts will be removed from this device. You can re-sync from cloud later.");
        confirm.confirmTone = QStringLiteral("warning");
    } else {
        confirm.title = QStringLiteral("Delete all accounts for good?");
        confirm.text = QStringLiteral("All accounts will be removed from this device. There is no cloud copy to "
                                      "restore them from, so this cannot be undone.");
        confirm.confirmTone = QStringLiteral("danger");
    }
    confirm.confirmLabel = QStringLiteral("Delete Local");
    const bool confirmed = co_await m_ctx.dialogs.confirm(std::move(confirm));
    if (!self || !confirmed)
        co_return;
    // The deletion runs without a wait, so this object cannot go away through a suspension here
    // and needs no new check. StoreError is caught first because it can add its own explanation to
    // the message; the general handler has just the fixed text. Either failure returns before the
    // pop, so the screen stays open.
    try {
        m_services.vault.deleteAllLocalOnly();
    } catch (const StoreError &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Settings: clearing the local vault failed:") << error.message();
        showFloating(Message::Kind::Error,
                     error.explained(QStringLiteral("Could not delete the accounts on this device.")));
        co_return;
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Settings: clearing the local vault failed:")
                                   << QString::fromUtf8(error.what());
        showFloating(Message::Kind::Error, QStringLiteral("Could not delete the accounts on this device."));
        co_return;
    }
    showFloating(Message::Kind::Warning, restorable
                                             ? QStringLiteral("All accounts removed from this device. Sync to restore.")
                                             : QStringLiteral("All accounts deleted from this device."));
    // Comes last, since closing the settings may end this object's life.
    m_ctx.navigator.pop();
}

// The steps are ordered so that each failure stops before the deletion: a session, a code sent by
// the server, the code confirmed in a dialog, then the delete.
QCoro::Task<> SettingsDataTools::clearEverywhereFlow()
{
    QPointer<SettingsDataTools> self(this);
    // The choice dialog offered this option without looking at the session, so it is checked here.
    // After a sign-in the flow ends, and the user has to choose the deletion again.
    if (!m_services.api.isLoggedIn()) {
        ConfirmRequest offline;
        offline.title = QStringLiteral("Sign in required");
        offline.text = QStringLiteral("Cloud deletion is not possible while you are using Corvantix offline. You can "
                                      "delete the local copy on this device, or sign in first to delete synced "
                                      "accounts everywhere.");
        offline.cancelLabel = QStringLiteral("Got it");
        offline.confirmLabel = QStringLiteral("Sign in");
        const bool signIn = co_await m_ctx.dialogs.confirm(std::move(offline));
        if (self && signIn)
            co_await m_services.openLoginForSync();
        co_return;
    }

    // Kept in a local and copied into the form's check, so the code is verified under the same
    // name it was sent for, even if the current user changes while the dialog is open.
    const QString userName = m_services.currentUser.signedInName().value_or(QString());
    const bool sent = co_await m_services.vault.sendDeleteOtp(userName);
    if (!self)
        co_return;
    if (!sent) {
        showPlainError(QStringLiteral("Failed to send verification code. Check your connection."));
        co_return;
    }

    // The view reads the form until it has closed; a screen closed meanwhile takes it along.
    auto *form = new DeleteCodeForm(
        [this, userName](QString code) { return m_services.vault.verifyDeleteOtp(userName, std::move(code)); },
        [this] { showPlainError(QStringLiteral("Enter the 6-digit code")); }, this);
    const Ui::DialogKind kind = Ui::DialogKind::DeleteAllCode;
    QObject *formObject = form;
    const QVariant verified = co_await m_ctx.dialogs.showForm(kind, formObject);
    if (!self)
        co_return;
    form->deleteLater();
    // The type is tested before the value because QVariant converts freely: a string such as
    // "cancel" would give true from toBool(). A dismissed dialog, with no bool in the answer,
    // therefore counts as not verified.
    if (verified.typeId() != QMetaType::Bool || !verified.toBool()) {
        showPlainError(QStringLiteral("Invalid code \u2013 deletion cancelled"));
        co_return;
    }

    const bool deleted = co_await m_services.vault.deleteAllEverywhere();
    if (!self)
        co_return;
    // The code was accepted but the deletion failed. The settings stay open, so the user can start
    // over.
    if (!deleted) {
        showPlainError(QStringLiteral("Failed to delete from cloud \u2013 try again"));
        co_return;
    }
    showFloating(Message::Kind::Error, QStringLiteral("All accounts deleted everywhere"));
    m_ctx.navigator.pop();
}

void SettingsDataTools::showFloating(Message::Kind kind, QString text)
{
    m_ctx.messenger.show(Message::lasting(kind, std::move(text)));
}

void SettingsDataTools::showPlainError(QString text)
{
    m_ctx.messenger.show(Message::plainError(std::move(text)));
}
