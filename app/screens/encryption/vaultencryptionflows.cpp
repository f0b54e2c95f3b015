/*
 * Leads the user through the dialogs that change the vault's protection. offerOnce() asks whether
 * to encrypt an unprotected vault and, on yes, goes on into change(), which builds a
 * VaultChangeForm, shows it and reports what the form achieved. Both suspend while dialogs are
 * open, so they check the caller's context again before going on. The throttle and the password
 * generator are shared by the forms made here.
 */
#include "screens/encryption/vaultencryptionflows.h"

#include "platform/dialoghost.h"
#include "platform/logging.h"
#include "platform/messenger.h"
#include "storage/preferencekeys.h"
#include "storage/preferencestore.h"
#include "vaultkey/vaultkeyservice.h"

#include <memory>

namespace {

// Puts the deletion off to the event loop: change() can end while the form's own closeRequested()
// is still being delivered, and deleting it there would pull the object from under its running
// code.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

ConfirmRequest offerRequest(bool keyring)
{
    ConfirmRequest offer;
    offer.title = QStringLiteral("Encrypt your vault?");
    offer.text = keyring
        ? QStringLiteral("Anyone who gets a copy of your data folder, from a backup, a synced folder or a lost "
                         "laptop, can read your codes today. Encryption locks them with a key kept in your "
                         "desktop keyring, so a copy alone shows nothing.")
        : QStringLiteral("Anyone who gets a copy of your data folder, from a backup, a synced folder or a lost "
                         "laptop, can read your codes today. Encryption locks them with a password only you "
                         "know, asked at every unlock.");
    offer.cancelLabel = QStringLiteral("Not now");
    offer.confirmLabel = keyring ? QStringLiteral("Encrypt with the keyring") : QStringLiteral("Encrypt with a password");
    return offer;
}

} // namespace

VaultEncryptionFlows::VaultEncryptionFlows(VaultKeyService &keys, VaultPasswordThrottle &throttle,
                                           DialogHost &dialogs, Messenger &messenger, PreferenceStore &prefs,
                                           RandomSource &random)
    : m_keys(keys), m_throttle(throttle), m_dialogs(dialogs), m_messenger(messenger), m_prefs(prefs)
    , m_generator(random)
{
}

QCoro::Task<> VaultEncryptionFlows::offerOnce(QPointer<QObject> context)
{
    const auto &offered = PreferenceKeys::vaultEncryptionOffered;
    if (m_offering || !context || m_keys.protection() != VaultKeyService::Protection::Off
        || m_prefs.getBool(offered.key()).value_or(false))
        co_return;
    // Set before the first suspension, because the saved preference is written only later: a
    // second call in between would otherwise show the offer twice. Each exit below clears it.
    m_offering = true;
    const bool keyring = co_await m_keys.keyringAnswers();
    // Nothing has been shown yet, so the offer is not saved as made and a later call can still
    // show it.
    if (!context) {
        m_offering = false;
        co_return;
    }
    // Made once: "Not now", Escape or a lock closing it all count as the answer.
    if (!m_prefs.setBool(offered.key(), true))
        qCWarning(lcApp) << "Could not save that vault encryption was offered";
    const bool accepted = co_await m_dialogs.confirm(offerRequest(keyring));
    if (accepted && context) {
        const auto action
            = keyring ? VaultChangeForm::Action::TurnOnWithKeyring : VaultChangeForm::Action::TurnOnWithPassword;
        (void)co_await change(action, context, true);
    }
    m_offering = false;
}

QCoro::Task<bool> VaultEncryptionFlows::change(VaultChangeForm::Action action, QPointer<QObject> context,
                                               bool startAtOnce)
{
    if (!context)
        co_return false;
    // Turning encryption on never asks for a current password. With password protection, TurnOff
    // asks for it; with keyring protection, MoveToPassword does not.
    const bool asksCurrent = m_keys.protection() == VaultKeyService::Protection::Password
        && action != VaultChangeForm::Action::TurnOnWithKeyring && action != VaultChangeForm::Action::TurnOnWithPassword;
    const std::unique_ptr<VaultChangeForm, DeleteLater> form(
        new VaultChangeForm(action, asksCurrent, m_keys, m_throttle, m_generator));
    // TurnOnWithKeyring has no fields and starts here. TurnOnWithPassword needs a new password, so
    // it waits for the user's own submit().
    if (startAtOnce && !form->asksCurrent() && !form->asksNew())
        form->submit();
    QObject *formObject = form.get();
    const Ui::DialogKind kind = Ui::DialogKind::VaultChange;
    (void)co_await m_dialogs.showForm(kind, formObject);
    if (!context)
        co_return false;
    // The form decides, not the dialog's answer, which is discarded above: closing without a
    // finished change gives false.
    if (form->done()) {
        m_messenger.show(Message::lasting(Message::Kind::Success, form->doneText()));
        co_return true;
    }
    co_return false;
}
