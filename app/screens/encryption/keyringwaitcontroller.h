#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class VaultKeyService;

// Where the vault key lives in the desktop keyring: fetches it at start, before
// anything reads the vault. When the keyring is locked or gone, its screen says so
// with "Try again"; the vault is never touched meanwhile.
class KeyringWaitController final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the root")
    Q_DISABLE_COPY_MOVE(KeyringWaitController)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString detail READ detail NOTIFY stateChanged)
    Q_PROPERTY(QString tryAgainText READ tryAgainText CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)

public:
    // Without a service the vault is never encrypted: open() answers true at once.
    explicit KeyringWaitController(VaultKeyService *keys, QObject *parent = nullptr);

    [[nodiscard]] static QString title() { return QStringLiteral("Keyring did not answer"); }
    [[nodiscard]] static QString text()
    {
        return QStringLiteral("Your vault's key is in the keyring, which did not answer. Unlock your keyring and "
                              "try again.");
    }
    [[nodiscard]] static QString tryAgainText() { return QStringLiteral("Try again"); }
    // What the keyring answered, in the user's words; empty before a failure.
    [[nodiscard]] QString detail() const { return m_detail; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // The vault is not open and the screen is due.
    [[nodiscard]] bool waiting() const { return m_waiting; }

    // Where the key is in the keyring: fetches it. True when the vault opens (also
    // when the key is not kept in the keyring at all).
    QCoro::Task<bool> open();
    Q_INVOKABLE void tryAgain();

Q_SIGNALS:
    void stateChanged();
    // Try again fetched the key.
    void opened();

private:
    VaultKeyService *m_keys;
    QString m_detail;
    bool m_busy = false;
    bool m_waiting = false;
};
