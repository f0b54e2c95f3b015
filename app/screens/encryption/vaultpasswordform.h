#pragma once

#include "screens/login/passwordfieldmodel.h"
#include "screens/login/passwordgenerator.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class VaultKeyService;
class VaultPasswordThrottle;

// The "Enter vault password" dialog at unlock, in place of the PIN: the password
// opens the vault key (which takes a moment, shown as busy). Wrong passwords in a
// row wait as wrong PINs do; the line counts the wait down and Unlock is off. The
// dialog closes when closeRequested() comes, with true.
class VaultPasswordForm final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the unlock")
    Q_DISABLE_COPY_MOVE(VaultPasswordForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString acceptText READ acceptText CONSTANT)
    Q_PROPERTY(PasswordFieldModel *password READ password CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY stateChanged)
    Q_PROPERTY(bool done READ done NOTIFY stateChanged)

public:
    // Shows a wait that runs already (e.g. from before a restart) at once.
    VaultPasswordForm(VaultKeyService &keys, VaultPasswordThrottle &throttle, PasswordGenerator &generator,
                      QPointer<QObject> context, QObject *parent = nullptr);

    [[nodiscard]] static QString title() { return QStringLiteral("Enter vault password"); }
    [[nodiscard]] static QString text()
    {
        return QStringLiteral("Your vault is encrypted with a password. Enter it to unlock your codes.");
    }
    [[nodiscard]] static QString cancelText() { return QStringLiteral("Cancel"); }
    [[nodiscard]] static QString acceptText() { return QStringLiteral("Unlock"); }
    [[nodiscard]] PasswordFieldModel *password() { return &m_password; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool waiting() const { return m_waiting; }
    // The password opened the vault key.
    [[nodiscard]] bool done() const { return m_done; }

    Q_INVOKABLE void submit();
    // Ignored while a try runs, while a wait runs and once done.
    QCoro::Task<> submitFlow();
    // Re-reads the time left; a timer calls it every second while a wait runs.
    void refreshWait();

Q_SIGNALS:
    void stateChanged();
    void closeRequested();

private:
    void showWait(qint64 remainingMs, const QString &otherwise);

    VaultKeyService &m_keys;
    VaultPasswordThrottle &m_throttle;
    QPointer<QObject> m_context;
    PasswordFieldModel m_password;
    QString m_error;
    bool m_busy = false;
    bool m_waiting = false;
    bool m_done = false;
    QTimer m_ticker;
};
