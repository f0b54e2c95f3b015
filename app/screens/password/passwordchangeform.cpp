/*
 * Takes a password change through two stages, with one request at a time. The send step checks the
 * three fields locally, asks the service for a code with the current password, and on success
 * switches to the code stage. The verify step has the code checked, then sends the old and new
 * passwords and closes the dialog whatever the answer. The form may be destroyed while a request
 * runs, so each flow checks that it still exists after every await.
 */
#include "screens/password/passwordchangeform.h"

#include "account/authclient.h"
#include "platform/messenger.h"

#include <QPointer>

PasswordChangeForm::PasswordChangeForm(Messenger &messenger, AuthClient &auth, PasswordGenerator &generator,
                                       QString userName, QObject *parent)
    : QObject(parent)
    , m_messenger(messenger)
    , m_auth(auth)
    , m_userName(std::move(userName))
    , m_current(generator)
    , m_new(generator)
    , m_confirm(generator)
{
    // A suggestion fills the confirmation too.
    connect(&m_new, &PasswordFieldModel::suggested, &m_confirm, &PasswordFieldModel::setValue);
    // showStrength is computed from the new password's value, so its notification has to follow
    // that field's changes.
    connect(&m_new, &PasswordFieldModel::valueChanged, this, &PasswordChangeForm::showStrengthChanged);
}

QString PasswordChangeForm::title() const
{
    return m_codeStage ? QStringLiteral("Verify 2FA Code") : QStringLiteral("Change Password");
}

void PasswordChangeForm::setCode(const QString &text)
{
    // Pasting "1234567" keeps "123456".
    const QString kept = text.left(codeLength_);
    if (m_code == kept)
        return;
    m_code = kept;
    Q_EMIT codeChanged();
}

std::optional<QString> PasswordChangeForm::passwordsProblem() const
{
    const QString &newPassword = m_new.value();
    if (m_current.value().isEmpty() || newPassword.isEmpty())
        return QStringLiteral("Fill all fields");
    // The message spells out the 8 of minPasswordLength, so the two must change together.
    if (newPassword.size() < minPasswordLength)
        return QStringLiteral("Min 8 characters");
    if (newPassword != m_confirm.value())
        return QStringLiteral("Passwords don't match");
    // Checked last, so a short or mismatched password is reported first; a strength of exactly 0.5
    // passes.
    if (m_new.strength() < 0.5)
        return QStringLiteral("Use a stronger password");
    return std::nullopt;
}

void PasswordChangeForm::sendCode()
{
    QCoro::connect(sendCodeFlow(), this, [] {});
}

void PasswordChangeForm::verifyAndChange()
{
    QCoro::connect(verifyAndChangeFlow(), this, [] {});
}

QCoro::Task<> PasswordChangeForm::sendCodeFlow()
{
    if (m_busy || m_codeStage)
        co_return;
    if (const std::optional<QString> problem = passwordsProblem()) {
        showPlainError(*problem);
        co_return;
    }
    // The locals live in the coroutine frame and stay valid for the request even if the form is
    // gone when it answers.
    QPointer<PasswordChangeForm> self(this);
    AuthClient &auth = m_auth;
    const QString userName = m_userName;
    const QString current = m_current.value();
    setBusy(true);
    const bool sent = co_await auth.send2FACode(userName, current);
    if (!self)
        co_return;
    setBusy(false);
    if (!sent) {
        showPlainError(QStringLiteral("Invalid current password"));
        co_return;
    }
    // Set only after the service accepted the current password; from here sendCodeFlow returns at
    // once and verifyAndChangeFlow can run.
    m_codeStage = true;
    Q_EMIT stageChanged();
    m_messenger.show(Message::plainSuccess(QStringLiteral("Code sent to your email")));
}

QCoro::Task<> PasswordChangeForm::verifyAndChangeFlow()
{
    if (m_busy || !m_codeStage)
        co_return;
    if (m_code.size() != codeLength_) {
        showPlainError(QStringLiteral("Enter 6-digit code"));
        co_return;
    }
    QPointer<PasswordChangeForm> self(this);
    AuthClient &auth = m_auth;
    const QString userName = m_userName;
    const QString code = m_code;
    setBusy(true);
    const bool verified = co_await auth.verify2FACode(userName, code);
    if (!self)
        co_return;
    // The code stage stays on, so another code can be entered.
    if (!verified) {
        setBusy(false);
        showPlainError(QStringLiteral("Invalid code"));
        co_return;
    }
    const QString current = m_current.value();
    const QString newPassword = m_new.value();
    // Busy stays set across both requests, so no second attempt can start between them.
    const bool done = co_await auth.changePassword(current, newPassword);
    if (!self)
        co_return;
    setBusy(false);
    // Stored before closeRequested, because the dialog's opener reads changed() once the dialog
    // has closed.
    m_changed = done;
    Q_EMIT closeRequested();
    m_messenger.show(done ? Message::plainSuccess(QStringLiteral("Password changed! Please login again."))
                          : Message::plainError(QStringLiteral("Failed to change password")));
}

void PasswordChangeForm::setBusy(bool on)
{
    if (m_busy == on)
        return;
    m_busy = on;
    Q_EMIT busyChanged();
}

void PasswordChangeForm::showPlainError(QString text)
{
    m_messenger.show(Message::plainError(std::move(text)));
}
