/*
 * Carries out what a card's buttons ask for. The invokable intents start coroutines that look the
 * account up by id, wait for dialogs or sync, and report through the messenger. Changes to stored
 * accounts go to the vault or the sync service first and to the list model only once that
 * succeeded, so a failed write leaves the card as it was. Since the object can be destroyed during
 * any wait, the flows hold a QPointer to it and test that before using members again.
 */
#include "screens/home/accountactions.h"

#include "platform/clipboard.h"
#include "platform/dialoghost.h"
#include "platform/logging.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "screens/home/accountlistmodel.h"
#include "screens/home/deleterequests.h"
#include "screens/home/homepages.h"
#include "services/otpservice.h"
#include "services/vaultrepository.h"
#include "storage/storeerror.h"
#include "account/accountapiclient.h"
#include "account/vaultsync.h"

#include <QPointer>
#include <algorithm>

namespace {

// Shown both for the "signin" choice and when the session ended while the delete dialog was open.
const QString signInToDeleteText = QStringLiteral("Sign in first to delete synced accounts everywhere.");

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

AccountActions::AccountActions(const UiContext &ctx, Services services, AccountListModel &model, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_services(services)
    , m_model(model)
    , m_export(ctx, services.vault, this)
{
}

// --- sync seams -------------------------------------------------------------

bool AccountActions::isLoggedIn() const
{
    return m_services.api.isLoggedIn();
}

bool AccountActions::isSyncEnabled() const
{
    // Signed out, a kept preference syncs nothing: no "sync pending" then.
    return m_services.sync.syncActive();
}

void AccountActions::deleteAccountLocalOnly(const QString &id)
{
    // The sync service also records the deletion for the next sync.
    m_services.sync.deleteAccountLocalOnly(id);
}

QCoro::Task<bool> AccountActions::deleteAccountEverywhere(QString id)
{
    co_return co_await m_services.sync.deleteAccountEverywhere(std::move(id));
}

// --- intents ------------------------------------------------------------------

void AccountActions::copyCode(const QString &id)
{
    const std::optional<OTPAccount> account = m_model.account(id);
    if (!account)
        return;
    QString code = m_model.rawCode(id);
    // isCode() compares the length with the account's digits, so a spaced "123 456" (7 characters)
    // would fail for 6 digits; "123456" passes.
    code.remove(QLatin1Char(' '));
    // "------" and "Error" are no codes: the clipboard keeps what it held.
    if (!isCode(code, account->parameters)) {
        m_ctx.messenger.show(Message::error(m_model.hasInvalidSecret(id)
                                                ? QStringLiteral("This account's secret is invalid; no code to copy.")
                                                : QStringLiteral("There is no code to copy for this account.")));
        return;
    }
    m_ctx.clipboard.setText(code);
    m_ctx.messenger.show(Message::success(QStringLiteral("Copied to clipboard")));
}

void AccountActions::toggleHidden(const QString &id)
{
    // An id the list no longer holds is ignored, so no hidden flag is set for an account that is
    // gone.
    if (m_model.account(id))
        m_model.setHidden(id, !m_model.isHidden(id));
}

void AccountActions::nextCode(const QString &id)
{
    // The flow takes the id by value: its frame keeps a copy, while the reference passed in here
    // may be dead by the first wait. The same goes for the three intents below.
    QCoro::connect(nextCodeFlow(id), this, [] {});
}

void AccountActions::editTitle(const QString &id)
{
    QCoro::connect(editTitleFlow(id), this, [] {});
}

void AccountActions::showQr(const QString &id)
{
    QCoro::connect(showQrFlow(id), this, [] {});
}

void AccountActions::deleteAccount(const QString &id)
{
    QCoro::connect(deleteFlow(id), this, [] {});
}

QCoro::Task<> AccountActions::editTitleFlow(QString id)
{
    QPointer<AccountActions> self(this);
    const std::optional<OTPAccount> found = m_model.account(id);
    if (!found)
        co_return;

    TextRequest request;
    request.title = QStringLiteral("Edit Account Title");
    request.label = QStringLiteral("Title");
    request.hint = QStringLiteral("Enter account title");
    request.initialText = found->service;
    request.capitalizeWords = true;
    const std::optional<QString> answer = co_await m_ctx.dialogs.askText(std::move(request));
    // The guard is tested first: past this point the code uses members, which are gone if the
    // screen closed under the dialog. No answer means the dialog was given up.
    if (!self || !answer)
        co_return;

    const QString title = answer->trimmed();
    // The record may have changed while the dialog was open.
    std::optional<OTPAccount> account = m_model.account(id);
    // Compared with the record just read, not the one the dialog started from: a title that sync
    // has meanwhile set to the same text needs no write.
    if (title.isEmpty() || !account || title == account->service)
        co_return;

    // Store before model: if the vault throws, the card keeps the old title and no sync starts.
    try {
        m_services.vault.rename(*account, title);
    } catch (const StoreError &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Home: storing the new title failed:") << error.message();
        m_ctx.messenger.show(Message::error(error.explained(QStringLiteral("Could not save the account title."))));
        co_return;
    }
    m_model.renameAccount(id, title);

    const QString updated = QStringLiteral("Account title updated");
    if (!isSyncEnabled()) {
        m_ctx.messenger.show(Message::success(updated));
        co_return;
    }
    // The local title wins over the cloud copy's older one.
    const bool synced = co_await m_services.sync.syncAccounts(true);
    if (!self)
        co_return;
    if (synced)
        m_ctx.messenger.show(Message::success(updated));
    else
        m_ctx.messenger.show(Message::warning(QStringLiteral("Title updated locally. Cloud sync pending.")));
}

QCoro::Task<> AccountActions::showQrFlow(QString id)
{
    QPointer<AccountActions> self(this);
    const std::optional<OTPAccount> account = m_model.account(id);
    if (!account)
        co_return;
    const QString userId = m_services.otp.getCurrentUserId();
    // Opened for the current user's id; without a result there is nothing to draw, so the page is
    // never pushed.
    const std::optional<QString> base32 = VaultRepository::openSecret(*account, userId);
    if (!base32) {
        m_ctx.messenger.show(Message::error(QStringLiteral("Could not unlock the Base32 secret for this account.")));
        co_return;
    }
    const Ui::Route route = Ui::Route::ShowQr;
    QObject *controller = m_services.pages.showQr(*base32, *account);
    co_await m_ctx.navigator.push(route, controller);
    if (!self)
        co_return;
}

QCoro::Task<> AccountActions::nextCodeFlow(QString id)
{
    QPointer<AccountActions> self(this);
    std::optional<OTPAccount> advanced;
    try {
        // The vault moves the counter on and hands back the stored account, or nothing, in which
        // case the flow ends without a message. The new code is shown only after the counter is
        // saved; otherwise a restart could offer the same code again.
        advanced = m_services.vault.advanceCounter(id);
    } catch (const StoreError &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Home: storing the counter failed:") << error.message();
        m_ctx.messenger.show(Message::error(error.explained(QStringLiteral("Could not save the next code's counter."))));
        co_return;
    }
    if (!advanced)
        co_return;
    // The model must hold the new counter before codesStale goes out, or listeners would recompute
    // from the old one.
    m_model.updateAccount(*advanced);
    Q_EMIT codesStale();

    if (!isSyncEnabled())
        co_return;
    // The cloud keeps the higher counter of both copies, so this device's step stays.
    const bool synced = co_await m_services.sync.syncAccounts(true);
    if (self && !synced)
        m_ctx.messenger.show(Message::warning(QStringLiteral("Counter updated locally. Cloud sync pending.")));
}

// Length and characters both have to fit: with 6 digits, "------" has the right length but fails
// on its dashes. The limit of 128 keeps out letters and digits beyond ASCII, which
// isLetterOrNumber() alone would accept.
bool AccountActions::isCode(const QString &code, const OtpParameters &parameters)
{
    // Steam's five characters are its digits too.
    return code.size() == parameters.digits
        && std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
}

// Case does not matter but spaces do: "delete" passes, "delete " with a trailing space does not.
bool AccountActions::isDeleteConfirmation(const QString &typed)
{
    return typed.toUpper() == QLatin1String("DELETE");
}

QCoro::Task<> AccountActions::deleteFlow(QString id)
{
    QPointer<AccountActions> self(this);
    const std::optional<OTPAccount> account = m_model.account(id);
    if (!account)
        co_return;

    // A snapshot that words the dialog. The login is asked again after the choice, because it may
    // change while the dialog is open.
    const bool loggedIn = isLoggedIn();
    const bool syncOn = loggedIn && isSyncEnabled();
    // The promise of a restore holds only while the cloud copy has this account.
    bool restorable = false;
    // Signed out, the cloud is not asked and restorable stays false, so the dialog warns of a
    // final deletion and offers the export.
    if (loggedIn) {
        QStringList ids(id);
        restorable = co_await m_services.sync.cloudHoldsAll(std::move(ids));
    }
    if (!self)
        co_return;
    DeleteChoiceRequest where;
    where.title = QStringLiteral("Delete ") + quoted(account->service);
    where.text = QStringLiteral("Where should this account be deleted?");
    where.localTitle = QStringLiteral("This device only");
    if (!restorable) {
        where.localLine = QStringLiteral("There is no cloud copy to restore it from, so this cannot be undone. "
                                         "Export first to keep a backup.");
        where.exportLabel = QStringLiteral("Export first");
    } else {
        where.localLine = syncOn ? QStringLiteral("Cloud sync is ON. This account may come back when you sync!")
                                 : QStringLiteral("Local only. Other devices keep the account.");
    }
    where.signedIn = loggedIn;
    where.everywhereTitle =
        loggedIn ? QStringLiteral("Everywhere (Permanent)") : QStringLiteral("Everywhere (Sign in required)");
    where.everywhereLine = loggedIn ? QStringLiteral("Removed from all devices & cloud. Cannot be undone!")
                                    : QStringLiteral("Cloud deletion is not available while using offline mode.");
    where.everywhereResult = loggedIn ? QStringLiteral("everywhere") : QStringLiteral("signin");
    QString choice;
    // Only "export" comes round again; other answers leave the loop. The request is passed as a
    // copy, since a second turn needs it intact.
    for (;;) {
        const QVariant answer = co_await m_ctx.dialogs.show(where);
        if (!self)
            co_return;
        // A dismissed dialog may answer with something other than a string; that becomes an empty
        // choice, which matches no branch below.
        choice = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
        if (choice != QLatin1String("export") || where.exportLabel.isEmpty())
            break;
        // Back to the choice once the backup is written (or given up).
        co_await m_export._exportAccounts();
        if (!self)
            co_return;
    }

    if (choice == QLatin1String("signin")) {
        m_ctx.messenger.show(Message::warning(signInToDeleteText));
        co_return;
    }

    if (choice == QLatin1String("local")) {
        // The second question is asked only if sync is on now. Its text depends on restorable:
        // with a cloud copy the account may come back, without one the deletion is final.
        if (isLoggedIn() && isSyncEnabled()) {
            ConfirmRequest warning;
            if (restorable) {
                warning.title = QStringLiteral("Sync Warning");
                warning.text = QStringList{
                    QStringLiteral("Cloud sync is currently ENABLED."),
                    QStringLiteral("If you delete this account locally only, it may be restored from the cloud when you sync."),
                    QStringLiteral("To permanently delete this account, choose \"Everywhere\" instead."),
                    QStringLiteral("Are you sure you want to delete locally only?"),
                }.join(QStringLiteral("\n\n"));
                warning.confirmTone = QStringLiteral("warning");
            } else {
                warning.title = QStringLiteral("Delete for good?");
                warning.text = QStringLiteral("Cloud sync is currently ENABLED, but this account is not in your cloud "
                                              "copy. Deleting it on this device cannot be undone.");
                warning.confirmTone = QStringLiteral("danger");
            }
            warning.confirmLabel = QStringLiteral("Delete Locally");
            const bool yes = co_await m_ctx.dialogs.confirm(std::move(warning));
            if (!self || !yes)
                co_return;
        }
        // The record goes first and the card after it: if the store throws, the account stays in
        // the list, matching what is still stored.
        try {
            deleteAccountLocalOnly(id);
        } catch (const StoreError &error) {
            qCWarning(lcApp).noquote() << QStringLiteral("Home: deleting the account failed:") << error.message();
            m_ctx.messenger.show(Message::error(error.explained(QStringLiteral("Could not delete the account."))));
            co_return;
        }
        m_model.removeAccount(id);
        m_ctx.messenger.show(Message::warning(restorable ? QStringLiteral("Account removed from this device only")
                                                         : QStringLiteral("Account deleted from this device")));
        co_return;
    }

    if (choice == QLatin1String("everywhere")) {
        if (!isLoggedIn()) {
            m_ctx.messenger.show(Message::warning(signInToDeleteText));
            co_return;
        }
        PermanentDeleteRequest permanent;
        permanent.service = account->service;
        permanent.title = QStringLiteral("PERMANENT DELETION");
        permanent.text = QStringLiteral("This action is IRREVERSIBLE and will delete ") + quoted(account->service)
                         + QStringLiteral(" from ALL your devices and the cloud.");
        permanent.boxText = QStringLiteral("This cannot be undone!");
        permanent.prompt = QStringLiteral("Type \"DELETE\" below to confirm:");
        permanent.hint = QStringLiteral("Type DELETE here");
        permanent.confirmLabel = QStringLiteral("Delete Forever");
        const QVariant confirmed = co_await m_ctx.dialogs.show(std::move(permanent));
        // Only a real boolean true goes on; a dismissed dialog or an answer of another type
        // deletes nothing.
        if (!self || confirmed.typeId() != QMetaType::Bool || !confirmed.toBool())
            co_return;
        m_ctx.messenger.show(Message::neutral(QStringLiteral("Deleting everywhere")));
        // A copy to move from: id itself is needed again below to remove the card.
        QString target = id;
        const bool deleted = co_await deleteAccountEverywhere(std::move(target));
        if (!self)
            co_return;
        // The card goes only once the deletion is reported done; after a failure it stays, so the
        // user can try again.
        if (deleted) {
            m_model.removeAccount(id);
            m_ctx.messenger.show(Message::error(QStringLiteral("Account deleted from all devices")));
        } else {
            m_ctx.messenger.show(Message::error(QStringLiteral("Failed to delete from cloud try again")));
        }
    }
    // "cancel" or dismissed: nothing happens.
}

