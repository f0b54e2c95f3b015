#pragma once

#include "platform/messenger.h"
#include "platform/uicontext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class AccountApiClient;
class CurrentUser;
class VaultSync;

// The settings screen's bulk changes to the vault: clearing all accounts on this
// device, or everywhere after an e-mailed code. After a clear the settings screen
// closes, so the home screen shows the emptied vault.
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
        // The settings screen's sign-in for sync.
        std::function<QCoro::Task<>()> openLoginForSync;
    };

    SettingsDataTools(const UiContext &ctx, Services services, QObject *parent = nullptr);

    // Intents of the view.
    Q_INVOKABLE void clearAllData();

    // The flow behind the intent; tests await it.
    QCoro::Task<> _clearAllData();

private:
    QCoro::Task<> clearLocalFlow();
    QCoro::Task<> clearEverywhereFlow();
    void showFloating(Message::Kind kind, QString text);
    void showPlainError(QString text);

    UiContext m_ctx;
    Services m_services;
};
