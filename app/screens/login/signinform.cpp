/*
 * Holds the state behind one form that serves both sign-in and registration. The m_registering
 * flag picks the texts, and the two password fields keep themselves in step through signals wired
 * in the constructor.
 */
#include "screens/login/signinform.h"

SignInForm::SignInForm(PasswordGenerator &generator, QObject *parent)
    : QObject(parent)
    , m_password(generator)
    , m_confirm(generator)
{
    // A suggested password goes into the confirmation too, so the user need not retype it.
    connect(&m_password, &PasswordFieldModel::suggested, &m_confirm, &PasswordFieldModel::setValue);
    connect(&m_password, &PasswordFieldModel::valueChanged, this, &SignInForm::showStrengthChanged);
}

QString SignInForm::submitText() const
{
    return m_registering ? QStringLiteral("Register") : QStringLiteral("Login");
}

QString SignInForm::modeLinkText() const
{
    return m_registering ? QStringLiteral("Back to Login") : QStringLiteral("No account? Register");
}

void SignInForm::setUsername(const QString &text)
{
    if (m_username == text)
        return;
    m_username = text;
    Q_EMIT usernameChanged();
}

void SignInForm::setEmail(const QString &text)
{
    if (m_email == text)
        return;
    m_email = text;
    Q_EMIT emailChanged();
}

void SignInForm::setRegistering(bool on)
{
    if (m_registering == on)
        return;
    m_registering = on;
    Q_EMIT registeringChanged();
    // showStrength also depends on the mode, so a typed password's rating must be re-read here.
    Q_EMIT showStrengthChanged();
}

void SignInForm::clearPasswords()
{
    m_password.setValue({});
    m_confirm.setValue({});
}
