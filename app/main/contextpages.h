#pragma once

#include "platform/uicontext.h"
#include "scan/desktopscreencapture.h"
#include "screens/home/homepages.h"
#include "screens/settings/settingspages.h"

class AccountApiClient;
class AppRatingService;
class AppUpdateService;
class AuthClient;
class BackupCodeClient;
class BackupService;
class CurrentUser;
class DeviceClient;
class LegalDocumentService;
class NotificationClient;
class OTPService;
class RandomSource;
class SecureStorageService;
class TimerSource;
class VaultAccounts;
class VaultEncryptionFlows;
class VaultSync;

// Every page above the home screen, built over the app's UI context and services:
// the one place that knows which controller each page takes.
class ContextPages final : public HomePages, public SettingsPages
{
public:
    // The account service's clients; all outlive the factory.
    struct AccountClients
    {
        AccountApiClient &api;
        AuthClient &auth;
        VaultSync &vault;
        DeviceClient &devices;
        NotificationClient &notifications;
        BackupCodeClient &backupCodes;
    };
    // The app's own services; all outlive the factory.
    struct Services
    {
        SecureStorageService &secureStorage;
        CurrentUser &currentUser;
        RandomSource &random;              // suggested passwords
        VaultAccounts &accounts;           // add account
        OTPService &otp;                   // show QR
        LegalDocumentService &documents;   // legal documents
        AppUpdateService &updates;         // the settings' about rows
        AppRatingService &ratings;         // the settings' rating dialog
        TimerSource &timers;               // the settings' sync preference refresh
        BackupService *backups = nullptr;  // the settings' Backups section
        VaultEncryptionFlows *encryption = nullptr;   // the settings' Security rows
    };

    ContextPages(const UiContext &ctx, AccountClients account, Services services)
        : m_ctx(ctx), m_account(account), m_services(services)
    {
    }

    [[nodiscard]] QObject *login(bool returnToCaller) override;
    [[nodiscard]] QObject *addAccount() override;
    [[nodiscard]] QObject *addAccountFromImage(QString imagePath) override;
    [[nodiscard]] QObject *addAccountFromLink(QString link) override;
    [[nodiscard]] QObject *showQr(QString base32Secret, const OTPAccount &account) override;
    [[nodiscard]] QObject *settings() override;
    [[nodiscard]] QObject *profile() override;
    [[nodiscard]] QObject *deviceSessions() override;
    [[nodiscard]] QObject *notifications() override;
    [[nodiscard]] QObject *legalDocument(QString type, QString title) override;

private:
    UiContext m_ctx;
    AccountClients m_account;
    Services m_services;
    // The add page's screen reading; one desktop, nothing to inject.
    DesktopScreenCapture m_screen;
};
