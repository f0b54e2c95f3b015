/*
 * Runs one change of the vault's protection from typed fields to result. The action picks the
 * texts, the fields that count and the service call. submit() starts submitFlow(), which checks
 * the fields, then the current password where one is asked, and only then calls the service. Each
 * step that stops the flow leaves its reason in a field error or in m_failure, and stateChanged()
 * publishes it. Wrong current passwords count in the throttle passed in. After success m_done
 * stays set, so a form makes its change once.
 */
#include "screens/encryption/vaultchangeform.h"

#include "screens/encryption/vaultpasswordthrottle.h"
#include "vaultkey/vaultkeyservice.h"

namespace {

using Outcome = VaultKeyService::Outcome;

QString waitText(qint64 remainingMs)
{
    // Rounded up to whole seconds, so a running wait never reads 0:00: 64001 ms gives 65 s, shown
    // as 1:05, and 1 ms gives 0:01.
    const qint64 seconds = (remainingMs + 999) / 1000;
    return QStringLiteral("Too many wrong passwords. Try again in %1:%2.")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

VaultChangeForm::VaultChangeForm(Action action, bool asksCurrent, VaultKeyService &keys,
                                 VaultPasswordThrottle &throttle, PasswordGenerator &generator, QObject *parent)
    : QObject(parent)
    , m_action(action)
    , m_asksCurrent(asksCurrent)
    , m_keys(keys)
    , m_throttle(throttle)
    , m_current(generator)
    , m_new(generator)
    , m_confirm(generator)
{
    // showStrength() is computed from the new password alone, so its notification is passed on
    // from that field; the other two fields have no part in it.
    connect(&m_new, &PasswordFieldModel::valueChanged, this, &VaultChangeForm::strengthShownChanged);
}

QString VaultChangeForm::title() const
{
    switch (m_action) {
    case Action::TurnOnWithKeyring: return QStringLiteral("Encrypt with the keyring");
    case Action::TurnOnWithPassword: return QStringLiteral("Encrypt with a password");
    case Action::TurnOff: return QStringLiteral("Turn off encryption");
    case Action::ChangePassword: return QStringLiteral("Change vault password");
    case Action::MoveToKeyring: return QStringLiteral("Keep the key in the keyring");
    case Action::MoveToPassword: return QStringLiteral("Use a password instead");
    }
    // Reached only with a value outside the enum. The switch has no default, so a compiler can
    // warn when an action is added without its text.
    return {};
}

QString VaultChangeForm::text() const
{
    switch (m_action) {
    case Action::TurnOnWithKeyring:
        return QStringLiteral("Corvantix makes a new vault key, keeps it in your desktop keyring and encrypts your "
                              "codes and sign-in with it.");
    case Action::TurnOnWithPassword:
    case Action::MoveToPassword:
        return QStringLiteral("Corvantix will ask for this password every time you unlock it. Keep it safe: no one, "
                              "not even the maker, can recover it, and without it your codes cannot be opened.");
    case Action::TurnOff:
        return QStringLiteral("Your codes and sign-in will be stored without the vault key again, so anyone with a "
                              "copy of your data folder can read them.");
    case Action::ChangePassword:
        return QStringLiteral("Choose the password Corvantix asks for from now on.");
    case Action::MoveToKeyring:
        return QStringLiteral("Corvantix stops asking for the vault password and keeps the vault key in your "
                              "desktop keyring instead.");
    }
    return {};
}

QString VaultChangeForm::acceptText() const
{
    switch (m_action) {
    case Action::TurnOnWithKeyring:
    case Action::TurnOnWithPassword: return QStringLiteral("Encrypt");
    case Action::TurnOff: return QStringLiteral("Turn off");
    case Action::ChangePassword: return QStringLiteral("Change password");
    case Action::MoveToKeyring:
    case Action::MoveToPassword: return QStringLiteral("Switch");
    }
    return {};
}

QString VaultChangeForm::acceptTone() const
{
    return m_action == Action::TurnOff ? QStringLiteral("danger") : QStringLiteral("primary");
}

// The three actions that hand a typed password to the service. checkFields() relies on this too:
// for the others, the new and confirm fields are not looked at.
bool VaultChangeForm::asksNew() const
{
    return m_action == Action::TurnOnWithPassword || m_action == Action::ChangePassword
        || m_action == Action::MoveToPassword;
}

QString VaultChangeForm::progressText() const
{
    switch (m_action) {
    case Action::TurnOnWithKeyring:
    case Action::TurnOnWithPassword: return QStringLiteral("Encrypting your vault...");
    case Action::TurnOff: return QStringLiteral("Decrypting your vault...");
    case Action::ChangePassword: return QStringLiteral("Changing the password...");
    case Action::MoveToKeyring:
    case Action::MoveToPassword: return QStringLiteral("Moving the vault key...");
    }
    return {};
}

QString VaultChangeForm::doneText() const
{
    switch (m_action) {
    case Action::TurnOnWithKeyring: return QStringLiteral("Your vault is encrypted. Its key is in your keyring.");
    case Action::TurnOnWithPassword: return QStringLiteral("Your vault is encrypted with your password.");
    case Action::TurnOff: return QStringLiteral("Encryption is off.");
    case Action::ChangePassword: return QStringLiteral("Vault password changed.");
    case Action::MoveToKeyring: return QStringLiteral("The vault key is in your keyring now.");
    case Action::MoveToPassword: return QStringLiteral("Your vault is protected with your password now.");
    }
    return {};
}

// The outcome comes as an int because the header only forward-declares VaultKeyService and so
// cannot name its nested enum; callers cast it and it is cast back here.
QString VaultChangeForm::failureText(int outcome, const QString &message)
{
    // The service's own words come first: they name the cause.
    if (!message.isEmpty())
        return message;
    switch (Outcome(outcome)) {
    case Outcome::KeyringLocked:
        return QStringLiteral("The keyring stayed locked. Unlock it and try again; your vault is as it was.");
    case Outcome::KeyringNotFound:
        return QStringLiteral("No keyring answered on this computer. Use a password instead; your vault is as it "
                              "was.");
    case Outcome::KeyMissing:
        return QStringLiteral("The keyring holds no key for this vault. Your vault is as it was.");
    case Outcome::WrongPassword: return QStringLiteral("Wrong password.");
    case Outcome::NoKey:
        return QStringLiteral("The vault key is not open. Lock and unlock Corvantix, then try again.");
    // Neither has a cause to name, so both end at the general sentence below.
    case Outcome::Done:
    case Outcome::Failed: break;
    }
    return QStringLiteral("The change could not be made; your vault is as it was.");
}

// Sets the field errors without a signal; submitFlow() emits stateChanged() after it. Errors of
// the last try are cleared first, so a corrected field loses its message.
bool VaultChangeForm::checkFields()
{
    m_currentError.clear();
    m_newError.clear();
    m_confirmError.clear();
    if (m_asksCurrent && m_current.value().isEmpty())
        m_currentError = QStringLiteral("Enter your current vault password.");
    if (asksNew()) {
        // The length comes before the match, so one problem shows at a time: "abc" against "abd"
        // reports only the length, while two different passwords of 8 or more report the mismatch.
        if (m_new.value().size() < minPasswordLength)
            m_newError = QStringLiteral("Use at least 8 characters.");
        else if (m_new.value() != m_confirm.value())
            m_confirmError = QStringLiteral("Passwords do not match.");
    }
    return m_currentError.isEmpty() && m_newError.isEmpty() && m_confirmError.isEmpty();
}

// Proves the current password by unlocking with it. False leaves the reason in m_currentError or
// m_failure, except when the form is gone.
QCoro::Task<bool> VaultChangeForm::checkCurrent()
{
    if (!m_asksCurrent)
        co_return true;
    // A try during a wait ends here: the password is not sent to the service and does not count as
    // another failure.
    const qint64 remaining = m_throttle.remainingMs();
    if (remaining > 0) {
        m_currentError = waitText(remaining);
        co_return false;
    }
    QPointer<VaultChangeForm> self(this);
    const VaultKeyService::Result result = co_await m_keys.unlockWithPassword(m_current.value());
    if (!self)
        co_return false;
    if (result.ok()) {
        m_throttle.reset();
        co_return true;
    }
    // Only a wrong password counts against the user. The failure is recorded before the time is
    // read, so the try that starts a wait shows that wait instead of "Wrong password."
    if (result.outcome == Outcome::WrongPassword) {
        m_throttle.recordFailure();
        const qint64 wait = m_throttle.remainingMs();
        m_currentError = wait > 0 ? waitText(wait) : QStringLiteral("Wrong password.");
    } else {
        // Other outcomes say nothing about what was typed, so they go to the form's general
        // failure and not beside the field.
        m_failure = failureText(int(result.outcome), result.message);
    }
    co_return false;
}

void VaultChangeForm::submit()
{
    QCoro::connect(submitFlow(), this, [] {});
}

QCoro::Task<> VaultChangeForm::submitFlow()
{
    if (m_busy || m_done)
        co_return;
    m_failure.clear();
    const bool fieldsOk = checkFields();
    // Sent before the early return, so the new field errors, and the removal of an old failure,
    // show even when nothing is converted.
    Q_EMIT stateChanged();
    if (!fieldsOk)
        co_return;
    QPointer<VaultChangeForm> self(this);
    // Set before the first suspension: a second submit() while the password check or the
    // conversion runs is then turned away at the top.
    m_busy = true;
    Q_EMIT stateChanged();
    bool passed = co_await checkCurrent();
    if (!self)
        co_return;
    // Only a placeholder until the service answers. When checkCurrent() said no, it stays unused
    // and the reason set there is kept.
    VaultKeyService::Result result{Outcome::Done, {}};
    if (passed) {
        // Copied before the conversion suspends, so later edits of the field cannot change the
        // password in use. Actions without a new password ignore it.
        const QString chosen = m_new.value();
        switch (m_action) {
        case Action::TurnOnWithKeyring: result = co_await m_keys.turnOnWithKeyring(); break;
        case Action::TurnOnWithPassword: result = co_await m_keys.turnOnWithPassword(chosen); break;
        case Action::TurnOff: result = co_await m_keys.turnOff(); break;
        case Action::ChangePassword: result = co_await m_keys.changePassword(chosen); break;
        case Action::MoveToKeyring: result = co_await m_keys.moveToKeyring(); break;
        case Action::MoveToPassword: result = co_await m_keys.moveToPassword(chosen); break;
        }
        // The service call may outlast the form; the conversion's result is then dropped, since
        // there is no member left to hold it.
        if (!self)
            co_return;
        if (!result.ok())
            m_failure = failureText(int(result.outcome), result.message);
        passed = result.ok();
    }
    m_busy = false;
    m_done = passed;
    // The typed passwords are dropped once the change is made. After a failure they stay, so the
    // user can try again without retyping.
    if (passed) {
        m_current.setValue(QString());
        m_new.setValue(QString());
        m_confirm.setValue(QString());
    }
    // State goes out before the close request, so whoever reacts to closeRequested() already finds
    // done() true and busy() false.
    Q_EMIT stateChanged();
    if (passed)
        Q_EMIT closeRequested();
}
