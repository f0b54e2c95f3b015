#pragma once

#include "platform/uicontext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AccountApiClient;
class NotificationClient;
class OTPAccount;
class VaultAccounts;
class VaultSync;

// The account clients that hear of a new account when the user is signed in; all
// outlive the page.
struct AddAccountClients
{
    AccountApiClient &api;
    VaultSync &vault;
    NotificationClient &notifications;
};

// The add-account page: holds the typed form, validates it when Add is pressed and
// hands it to the vault, then closes the page with true.
class AddAccountController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the home screen with its services")
    Q_DISABLE_COPY_MOVE(AddAccountController)

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(QString accountLabel READ accountLabel WRITE setAccountLabel NOTIFY accountLabelChanged)
    Q_PROPERTY(QString issuer READ issuer WRITE setIssuer NOTIFY issuerChanged)
    Q_PROPERTY(QString secret READ secret WRITE setSecret NOTIFY secretChanged)
    Q_PROPERTY(QString serviceError READ serviceError NOTIFY errorsChanged)
    Q_PROPERTY(QString secretError READ secretError NOTIFY errorsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    AddAccountController(const UiContext &ctx, VaultAccounts &accounts, AddAccountClients account,
                         bool startScanning = false, QObject *parent = nullptr);
    ~AddAccountController() override;

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString service() const { return m_service; }
    [[nodiscard]] QString accountLabel() const { return m_accountLabel; }
    [[nodiscard]] QString issuer() const { return m_issuer; }
    [[nodiscard]] QString secret() const { return m_secret; }
    [[nodiscard]] QString serviceError() const { return m_serviceError; }
    [[nodiscard]] QString secretError() const { return m_secretError; }
    [[nodiscard]] bool busy() const { return m_busy; }

    void setService(const QString &text);
    void setAccountLabel(const QString &text);
    void setIssuer(const QString &text);
    void setSecret(const QString &text);

    // The Add button and Enter in the last field.
    Q_INVOKABLE void save();
    // The back arrow: leaves without a result.
    Q_INVOKABLE void close();

    // The save flow; save() starts it without waiting. Public so tests can await it.
    QCoro::Task<> _saveAccount();

Q_SIGNALS:
    void serviceChanged();
    void accountLabelChanged();
    void issuerChanged();
    void secretChanged();
    void errorsChanged();
    void busyChanged();

private:
    // Sets both "Required" lines at once, as a form validates every field; true
    // when the form may be stored.
    bool validateForm();
    void setErrors(QString serviceError, QString secretError);
    void setBusy(bool busy);
    // Runs after an account is stored and before the page closes: signed in, the
    // new account is synced at once (when sync is on) and its event logged. Their
    // failures only reach the log: the account is stored either way.
    QCoro::Task<> afterAccountAdded(OTPAccount account, bool signedIn, bool syncOn);

    UiContext m_ctx;
    VaultAccounts &m_accounts;
    AddAccountClients m_account;
    bool m_startScanning;
    QString m_service;
    QString m_accountLabel;
    QString m_issuer;
    QString m_secret;
    QString m_serviceError;
    QString m_secretError;
    bool m_busy = false;
};
