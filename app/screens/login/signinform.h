/*
 * Declares the object QML binds to for signing in and registering. The view writes username and
 * email through properties and edits the passwords through the two field models, which live inside
 * the form. The mode is read-only to QML; C++ code switches it through setRegistering, whose
 * signal refreshes every text that depends on it.
 */
#pragma once

#include "screens/login/passwordfieldmodel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The login and registration form: registration adds the e-mail, the rated
// password with a suggestion, and its confirmation.
class SignInForm final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the login controller")
    Q_DISABLE_COPY_MOVE(SignInForm)

    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(PasswordFieldModel *password READ password CONSTANT)
    Q_PROPERTY(PasswordFieldModel *confirm READ confirm CONSTANT)
    Q_PROPERTY(bool registering READ registering NOTIFY registeringChanged)
    Q_PROPERTY(bool showStrength READ showStrength NOTIFY showStrengthChanged)
    Q_PROPERTY(QString submitText READ submitText NOTIFY registeringChanged)
    Q_PROPERTY(QString modeLinkText READ modeLinkText NOTIFY registeringChanged)

public:
    explicit SignInForm(PasswordGenerator &generator, QObject *parent = nullptr);

    [[nodiscard]] QString username() const { return m_username; }
    [[nodiscard]] QString email() const { return m_email; }
    [[nodiscard]] PasswordFieldModel *password() { return &m_password; }
    [[nodiscard]] PasswordFieldModel *confirm() { return &m_confirm; }
    [[nodiscard]] bool registering() const { return m_registering; }
    // The rating shows on the registration form only, once something is typed.
    [[nodiscard]] bool showStrength() const { return m_registering && !m_password.value().isEmpty(); }
    // Both texts derive from m_registering and share registeringChanged as their notifier, so a
    // new dependency would need its own signal.
    [[nodiscard]] QString submitText() const;
    [[nodiscard]] QString modeLinkText() const;

    void setUsername(const QString &text);
    void setEmail(const QString &text);
    // Switching mode leaves the typed values alone; emptying the passwords takes a separate
    // clearPasswords call.
    void setRegistering(bool on);
    // Empties the password and its confirmation.
    void clearPasswords();

Q_SIGNALS:
    void usernameChanged();
    void emailChanged();
    void registeringChanged();
    // Sent on each password change and mode switch, even if the answer stays the same.
    void showStrengthChanged();

private:
    QString m_username;
    QString m_email;
    PasswordFieldModel m_password;
    PasswordFieldModel m_confirm;
    // The form starts in login mode.
    bool m_registering = false;
};
