/*
 * Holds the reset page's email, code and two password fields, and links the fields so that a
 * suggestion fills both.
 */
#include "screens/login/resetform.h"

ResetForm::ResetForm(PasswordGenerator &generator, QObject *parent)
    : QObject(parent)
    , m_code({QStringLiteral("Use one of your 10-character recovery codes to reset your password"),
              QStringLiteral("Reset Password"), QStringLiteral("Reset with Recovery Code")})
    , m_password(generator)
    , m_confirm(generator)
{
    // Only suggestions are copied to the confirmation; typed text is not, so the user still has to
    // repeat it.
    connect(&m_password, &PasswordFieldModel::suggested, &m_confirm, &PasswordFieldModel::setValue);
    connect(&m_password, &PasswordFieldModel::valueChanged, this, &ResetForm::showStrengthChanged);
}

void ResetForm::setEmail(const QString &text)
{
    if (m_email == text)
        return;
    m_email = text;
    Q_EMIT emailChanged();
}

// The email is kept; a caller that wants it gone clears it separately.
void ResetForm::clearCodeAndPasswords()
{
    m_code.setUseRecoveryCode(false);
    m_code.setCode({});
    m_password.setValue({});
    m_confirm.setValue({});
}
