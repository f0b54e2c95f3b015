#include "screens/addaccount/addaccountcontroller.h"

#include "account/accountapiclient.h"
#include "account/notificationclient.h"
#include "account/vaultsync.h"
#include "models/otpaccount.h"
#include "platform/logging.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "services/vaultaccounts.h"
#include "storage/storeerror.h"

#include <QPointer>

namespace {

const QString requiredText = QStringLiteral("Required");

} // namespace

AddAccountController::AddAccountController(const UiContext &ctx, VaultAccounts &accounts, AddAccountClients account,
                                           bool startScanning, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_accounts(accounts)
    , m_account(account)
    , m_startScanning(startScanning)
{
}

AddAccountController::~AddAccountController() = default;

QString AddAccountController::title() const
{
    return m_startScanning ? QStringLiteral("Scan QR Code") : QStringLiteral("Add Account");
}

void AddAccountController::setService(const QString &text)
{
    if (m_service == text)
        return;
    m_service = text;
    Q_EMIT serviceChanged();
}

void AddAccountController::setAccountLabel(const QString &text)
{
    if (m_accountLabel == text)
        return;
    m_accountLabel = text;
    Q_EMIT accountLabelChanged();
}

void AddAccountController::setIssuer(const QString &text)
{
    if (m_issuer == text)
        return;
    m_issuer = text;
    Q_EMIT issuerChanged();
}

void AddAccountController::setSecret(const QString &text)
{
    if (m_secret == text)
        return;
    m_secret = text;
    Q_EMIT secretChanged();
}

void AddAccountController::save()
{
    if (m_busy)
        return;
    QCoro::connect(_saveAccount(), this, [] {});
}

void AddAccountController::close()
{
    m_ctx.navigator.pop();
}

bool AddAccountController::validateForm()
{
    // The service is not trimmed for this test (a name of spaces is stored as ""),
    // the secret is. VaultAccounts repeats both checks for its other callers.
    setErrors(m_service.isEmpty() ? requiredText : QString(),
              m_secret.trimmed().isEmpty() ? requiredText : QString());
    return m_serviceError.isEmpty() && m_secretError.isEmpty();
}

void AddAccountController::setErrors(QString serviceError, QString secretError)
{
    if (m_serviceError == serviceError && m_secretError == secretError)
        return;
    m_serviceError = std::move(serviceError);
    m_secretError = std::move(secretError);
    Q_EMIT errorsChanged();
}

void AddAccountController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QCoro::Task<> AddAccountController::_saveAccount()
{
    if (m_busy || !validateForm())
        co_return;

    // Asked before storing, as the sign-in state may change while the page waits.
    const bool signedIn = m_account.api.isLoggedIn();
    const bool syncOn = signedIn && m_account.vault.isSyncEnabled();

    AddAccountResult result;
    try {
        result = m_accounts.addAccount({m_service, m_accountLabel, m_issuer, m_secret, {}});
    } catch (const StoreError &error) {
        // The vault cannot be read or written: the page stays, the form is kept.
        qCWarning(lcApp) << "Adding an account failed:" << error.message();
        co_return;
    }

    switch (result.status) {
    case AddAccountResult::Status::ServiceRequired:
        setErrors(requiredText, m_secretError);
        co_return;
    case AddAccountResult::Status::SecretRequired:
        setErrors(m_serviceError, requiredText);
        co_return;
    case AddAccountResult::Status::Duplicate:
        m_ctx.messenger.show(Message::warning(result.message));
        co_return;
    case AddAccountResult::Status::InvalidSecret:
    case AddAccountResult::Status::InvalidParameters:
        m_ctx.messenger.show(Message::error(result.message));
        co_return;
    case AddAccountResult::Status::Added:
        break;
    }

    QPointer<AddAccountController> self(this);
    setBusy(true);
    co_await afterAccountAdded(result.account, signedIn, syncOn);
    if (!self)
        co_return;
    setBusy(false);
    m_ctx.navigator.pop(true);
}

QCoro::Task<> AddAccountController::afterAccountAdded(OTPAccount account, bool signedIn, bool syncOn)
{
    // The clients outlive the page, so these finish even when it closes meanwhile.
    VaultSync &vault = m_account.vault;
    NotificationClient &notifications = m_account.notifications;
    if (syncOn) {
        const bool synced = co_await vault.syncAccounts();
        if (!synced)
            qCWarning(lcApp).noquote() << "Sync error:" << vault.lastError().value_or(QStringLiteral("unknown"));
    }
    if (signedIn) {
        const bool logged = co_await notifications.logAccountAddedNotification(account.accountLabel, account.service);
        if (!logged)
            qCWarning(lcApp).noquote() << "Notification log error:"
                                       << notifications.lastError().value_or(QStringLiteral("unknown"));
    }
}
