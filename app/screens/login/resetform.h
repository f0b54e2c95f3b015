#pragma once

#include "screens/login/codeentryform.h"
#include "screens/login/passwordfieldmodel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A forgotten password: the e-mail address a reset code goes to, then that code
// (or a recovery code), the rated new password with a suggestion, and its
// confirmation.
class ResetForm final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the login controller")
    Q_DISABLE_COPY_MOVE(ResetForm)

    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(CodeEntryForm *code READ code CONSTANT)
    Q_PROPERTY(PasswordFieldModel *password READ password CONSTANT)
    Q_PROPERTY(PasswordFieldModel *confirm READ confirm CONSTANT)
    Q_PROPERTY(bool showStrength READ showStrength NOTIFY showStrengthChanged)

public:
    explicit ResetForm(PasswordGenerator &generator, QObject *parent = nullptr);

    [[nodiscard]] QString email() const { return m_email; }
    [[nodiscard]] CodeEntryForm *code() { return &m_code; }
    [[nodiscard]] PasswordFieldModel *password() { return &m_password; }
    [[nodiscard]] PasswordFieldModel *confirm() { return &m_confirm; }
    [[nodiscard]] bool showStrength() const { return !m_password.value().isEmpty(); }

    void setEmail(const QString &text);
    // Empties the code (back to the e-mailed kind) and both passwords.
    void clearCodeAndPasswords();

Q_SIGNALS:
    void emailChanged();
    void showStrengthChanged();

private:
    QString m_email;
    CodeEntryForm m_code;
    PasswordFieldModel m_password;
    PasswordFieldModel m_confirm;
};
