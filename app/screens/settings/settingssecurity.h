#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class VaultEncryptionFlows;

// The settings' Security rows: whether the vault is encrypted and where its key
// lives (off, the keyring, a password), and the changes open from there: turning
// it on or off, changing the password, moving between the keyring and a password.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsSecurity : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsSecurity)
    // False where the app has no vault encryption to offer: the rows are not drawn.
    Q_PROPERTY(bool available READ available CONSTANT)
    // "off", "keyring" or "password".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    Q_PROPERTY(QString stateSubtitle READ stateSubtitle NOTIFY changed)
    // Each a map of "action", "title", "subtitle" and "destructive", in row order.
    Q_PROPERTY(QVariantList actions READ actions NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // Without flows nothing is offered.
    explicit SettingsSecurity(VaultEncryptionFlows *flows, QObject *parent = nullptr);

    [[nodiscard]] bool available() const { return m_flows != nullptr; }
    [[nodiscard]] QString state() const;
    [[nodiscard]] QString stateText() const;
    [[nodiscard]] QString stateSubtitle() const;
    [[nodiscard]] QVariantList actions() const;
    [[nodiscard]] bool busy() const { return m_busy; }

    // Asks whether a keyring answers here, which decides the rows offered.
    QCoro::Task<> refreshFlow();
    // One of the `actions`' names.
    Q_INVOKABLE void run(const QString &action);
    QCoro::Task<> runFlow(QString action);

Q_SIGNALS:
    void changed();
    void busyChanged();

private:
    VaultEncryptionFlows *m_flows;
    bool m_keyringAnswers = false;
    bool m_busy = false;
};
