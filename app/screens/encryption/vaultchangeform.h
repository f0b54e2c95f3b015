#pragma once

#include "screens/login/passwordfieldmodel.h"
#include "screens/login/passwordgenerator.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class VaultKeyService;
class VaultPasswordThrottle;

// One change of how the vault is protected, in one dialog: what it does, the
// passwords it needs (the current one where a password protects the vault now, a
// new one twice with its strength where one will), then the conversion, with its
// progress, and why it failed. Nothing is lost on a failure: the vault stays as it
// was. The dialog closes when closeRequested() comes.
class VaultChangeForm final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the encryption flows")
    Q_DISABLE_COPY_MOVE(VaultChangeForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString acceptText READ acceptText CONSTANT)
    Q_PROPERTY(QString acceptTone READ acceptTone CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(bool asksCurrent READ asksCurrent CONSTANT)
    Q_PROPERTY(bool asksNew READ asksNew CONSTANT)
    Q_PROPERTY(PasswordFieldModel *current READ current CONSTANT)
    Q_PROPERTY(PasswordFieldModel *newPassword READ newPassword CONSTANT)
    Q_PROPERTY(PasswordFieldModel *confirm READ confirm CONSTANT)
    Q_PROPERTY(bool showStrength READ showStrength NOTIFY strengthShownChanged)
    Q_PROPERTY(QString currentError READ currentError NOTIFY stateChanged)
    Q_PROPERTY(QString newError READ newError NOTIFY stateChanged)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY stateChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString progressText READ progressText CONSTANT)
    Q_PROPERTY(bool done READ done NOTIFY stateChanged)

public:
    enum class Action { TurnOnWithKeyring, TurnOnWithPassword, TurnOff, ChangePassword, MoveToKeyring, MoveToPassword };
    static constexpr int minPasswordLength = 8;

    // `asksCurrent`: a password protects the vault now and must be typed first.
    VaultChangeForm(Action action, bool asksCurrent, VaultKeyService &keys, VaultPasswordThrottle &throttle,
                    PasswordGenerator &generator, QObject *parent = nullptr);

    [[nodiscard]] Action action() const { return m_action; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString text() const;
    [[nodiscard]] QString acceptText() const;
    [[nodiscard]] QString acceptTone() const;
    [[nodiscard]] static QString cancelText() { return QStringLiteral("Cancel"); }
    [[nodiscard]] bool asksCurrent() const { return m_asksCurrent; }
    [[nodiscard]] bool asksNew() const;
    [[nodiscard]] PasswordFieldModel *current() { return &m_current; }
    [[nodiscard]] PasswordFieldModel *newPassword() { return &m_new; }
    [[nodiscard]] PasswordFieldModel *confirm() { return &m_confirm; }
    [[nodiscard]] bool showStrength() const { return !m_new.value().isEmpty(); }
    [[nodiscard]] QString currentError() const { return m_currentError; }
    [[nodiscard]] QString newError() const { return m_newError; }
    [[nodiscard]] QString confirmError() const { return m_confirmError; }
    [[nodiscard]] QString failure() const { return m_failure; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString progressText() const;
    // The change was made.
    [[nodiscard]] bool done() const { return m_done; }
    // What a message bar says once it was made.
    [[nodiscard]] QString doneText() const;

    Q_INVOKABLE void submit();
    // Checks the fields, then converts; ignored while one runs and once done.
    QCoro::Task<> submitFlow();

Q_SIGNALS:
    void stateChanged();
    void strengthShownChanged();
    void closeRequested();

private:
    [[nodiscard]] bool checkFields();
    QCoro::Task<bool> checkCurrent();
    [[nodiscard]] static QString failureText(int outcome, const QString &message);

    Action m_action;
    bool m_asksCurrent;
    VaultKeyService &m_keys;
    VaultPasswordThrottle &m_throttle;
    PasswordFieldModel m_current;
    PasswordFieldModel m_new;
    PasswordFieldModel m_confirm;
    QString m_currentError;
    QString m_newError;
    QString m_confirmError;
    QString m_failure;
    bool m_busy = false;
    bool m_done = false;
};
