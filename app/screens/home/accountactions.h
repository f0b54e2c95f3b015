#pragma once

#include "models/otpparameters.h"
#include "platform/uicontext.h"
#include "screens/settings/settingsexport.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AccountApiClient;
class AccountListModel;
class HomePages;
class OTPService;
class VaultRepository;
class VaultSync;

// The actions of one account card: copy the code, hide it, rename the account,
// show its QR code, delete it here or everywhere (offering an export first when
// no cloud copy could bring it back), and move a counter-based account on to its
// next code.
// Not final: Qt 6.4's QML registration derives from every registered type.
class AccountActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen")
    Q_DISABLE_COPY_MOVE(AccountActions)

public:
    // The services the card actions use; all outlive the actions.
    struct Services
    {
        VaultRepository &vault;
        OTPService &otp;
        AccountApiClient &api;
        VaultSync &sync;
        HomePages &pages;
    };

    AccountActions(const UiContext &ctx, Services services, AccountListModel &model, QObject *parent = nullptr);

    // Intents of the cards.
    Q_INVOKABLE void copyCode(const QString &id);
    Q_INVOKABLE void toggleHidden(const QString &id);
    Q_INVOKABLE void editTitle(const QString &id);
    Q_INVOKABLE void showQr(const QString &id);
    Q_INVOKABLE void deleteAccount(const QString &id);
    // A counter-based account's "next code": moves its counter on and stores it.
    Q_INVOKABLE void nextCode(const QString &id);

    // The export the delete dialog offers before a deletion that cannot be undone.
    [[nodiscard]] SettingsExport &exporter() { return m_export; }

    // The flows behind the intents; tests await them.
    QCoro::Task<> editTitleFlow(QString id);
    QCoro::Task<> showQrFlow(QString id);
    QCoro::Task<> deleteFlow(QString id);
    QCoro::Task<> nextCodeFlow(QString id);

    // The permanent-deletion dialog's rule: the typed text, in upper case, is DELETE.
    [[nodiscard]] static bool isDeleteConfirmation(const QString &typed);
    // Whether `code` is one the account's settings make (digits, or Steam's
    // characters), not a placeholder such as "------" or "Error".
    [[nodiscard]] static bool isCode(const QString &code, const OtpParameters &parameters);

Q_SIGNALS:
    // An account's code changed outside the clock (a moved counter): recompute.
    void codesStale();

private:
    [[nodiscard]] bool isLoggedIn() const;
    [[nodiscard]] bool isSyncEnabled() const;
    // Removes one account from this device only.
    void deleteAccountLocalOnly(const QString &id);
    // Removes one account from every device and the cloud; false when that failed.
    [[nodiscard]] QCoro::Task<bool> deleteAccountEverywhere(QString id);

    UiContext m_ctx;
    Services m_services;
    AccountListModel &m_model;
    SettingsExport m_export;
};
