#pragma once

#include "screens/login/passwordfieldmodel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AuthClient;
class Messenger;
class PasswordGenerator;

// The password change dialog's state and steps: the current, new and confirm
// passwords with the new one rated and a suggestion on demand; "Send Code" proves
// the current password, which e-mails a code; "Verify & Change" checks the code
// and changes the password. The dialog closes when closeRequested() comes.
class PasswordChangeForm final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the password change flow")
    Q_DISABLE_COPY_MOVE(PasswordChangeForm)

    Q_PROPERTY(bool codeStage READ codeStage NOTIFY stageChanged)
    Q_PROPERTY(QString title READ title NOTIFY stageChanged)
    Q_PROPERTY(PasswordFieldModel *currentPassword READ currentPassword CONSTANT)
    Q_PROPERTY(PasswordFieldModel *newPassword READ newPassword CONSTANT)
    Q_PROPERTY(PasswordFieldModel *confirm READ confirm CONSTANT)
    Q_PROPERTY(bool showStrength READ showStrength NOTIFY showStrengthChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(int codeLength READ codeLength CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static constexpr int codeLength_ = 6;
    static constexpr int minPasswordLength = 8;

    // `userName` is the stored "current_user", empty when there is none.
    PasswordChangeForm(Messenger &messenger, AuthClient &auth, PasswordGenerator &generator, QString userName,
                       QObject *parent = nullptr);

    [[nodiscard]] bool codeStage() const { return m_codeStage; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] PasswordFieldModel *currentPassword() { return &m_current; }
    [[nodiscard]] PasswordFieldModel *newPassword() { return &m_new; }
    [[nodiscard]] PasswordFieldModel *confirm() { return &m_confirm; }
    [[nodiscard]] bool showStrength() const { return !m_new.value().isEmpty(); }
    [[nodiscard]] QString code() const { return m_code; }
    [[nodiscard]] static int codeLength() { return codeLength_; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // True once the service took the new password.
    [[nodiscard]] bool changed() const { return m_changed; }

    // Keeps at most codeLength() characters.
    void setCode(const QString &text);

    // The first problem of the passwords stage, in the order it is checked, or
    // nothing when the code may be requested.
    [[nodiscard]] std::optional<QString> passwordsProblem() const;

    // Intents of the view; ignored while a step runs.
    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void verifyAndChange();

    QCoro::Task<> sendCodeFlow();
    QCoro::Task<> verifyAndChangeFlow();

Q_SIGNALS:
    void stageChanged();
    void showStrengthChanged();
    void codeChanged();
    void busyChanged();
    // The dialog closes: the change was tried (changed() says how it went).
    void closeRequested();

private:
    void setBusy(bool on);
    void showPlainError(QString text);

    Messenger &m_messenger;
    AuthClient &m_auth;
    QString m_userName;
    PasswordFieldModel m_current;
    PasswordFieldModel m_new;
    PasswordFieldModel m_confirm;
    QString m_code;
    bool m_codeStage = false;
    bool m_busy = false;
    bool m_changed = false;
};
