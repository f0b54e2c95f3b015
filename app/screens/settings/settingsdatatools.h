#pragma once

#include "platform/messenger.h"
#include "platform/routes.h"
#include "platform/uicontext.h"
#include "services/otpimportservice.h"
#include "services/vaultaccounts.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class AccountApiClient;
class CurrentUser;
class ImportDialogForm;
class NotificationClient;
class VaultSync;

// The settings screen's bulk changes to the vault: importing accounts from a CSV
// file ("Import Accounts") or from another app's export file ("Import from another
// app"), and clearing all accounts on this device, or everywhere after an e-mailed
// code. A clear here that no cloud copy could undo says so and offers an export
// first. After a clear the settings screen closes, so the home screen shows the
// emptied vault.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsDataTools : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsDataTools)

public:
    struct Services
    {
        AccountApiClient &api;
        VaultSync &vault;
        CurrentUser &currentUser;
        NotificationClient &notifications;
        VaultAccounts &accounts;
        // The settings screen's sign-in for sync.
        std::function<QCoro::Task<>()> openLoginForSync;
        // The settings screen's export, offered before a clear that cannot be undone.
        std::function<QCoro::Task<>()> exportAccounts;
    };

    SettingsDataTools(const UiContext &ctx, Services services, QObject *parent = nullptr);

    // Intents of the view.
    Q_INVOKABLE void importAccounts();
    Q_INVOKABLE void importFromAnotherApp();
    Q_INVOKABLE void clearAllData();

    // The flows behind the intents; tests await them.
    QCoro::Task<> _showImportAccountsDialog();
    QCoro::Task<> showImportFromAppDialog();
    // Stores the entries not in the vault yet; for a signed-in user logs each new
    // account in the feed and, with sync on, pushes them to the cloud. The message
    // ends with `skippedNotes` ("2 refused entries").
    QCoro::Task<_ImportResult> _importOtpEntries(QList<OTPImportEntry> entries, QStringList skippedNotes = {});
    QCoro::Task<> _clearAllData();

private:
    // Opens an import dialog on `form` and lets the form go when it closes.
    QCoro::Task<> showImportDialog(Ui::DialogKind kind, ImportDialogForm *form);
    // Either dialog's Import: stores its entries, closes it and reports.
    QCoro::Task<> importFromFormFlow(ImportDialogForm *form);
    // `restorable`: the cloud copy holds every account, so a sync brings them back.
    QCoro::Task<> clearLocalFlow(bool restorable);
    QCoro::Task<> clearEverywhereFlow();
    void showFloating(Message::Kind kind, QString text);
    void showPlainError(QString text);

    UiContext m_ctx;
    Services m_services;
};
