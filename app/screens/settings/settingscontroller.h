#pragma once

#include "platform/messenger.h"
#include "platform/routes.h"
#include "platform/uicontext.h"
#include "screens/settings/settingsappearance.h"
#include "screens/settings/settingsautolock.h"
#include "screens/settings/settingsbackups.h"
#include "screens/settings/settingsclipboard.h"
#include "screens/settings/settingsdatatools.h"
#include "screens/settings/settingsexport.h"
#include "screens/settings/settingspages.h"
#include "screens/settings/settingsprofilecard.h"
#include "screens/settings/settingsrecoverystatus.h"
#include "screens/settings/settingssecurity.h"
#include "screens/settings/settingsupdates.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>

class AccountApiClient;
class AppRatingService;
class AppUpdateService;
class AuthClient;
class BackupCodeClient;
class BackupService;
class CurrentUser;
class NotificationClient;
class RandomSource;
class SecureStorageService;
class TimerSource;
class VaultAccounts;
class VaultEncryptionFlows;
class VaultSync;

// The services the settings screen uses; all outlive it.
struct SettingsServices
{
    AccountApiClient &api;
    AuthClient &auth;
    VaultSync &vault;
    BackupCodeClient &backupCodes;
    NotificationClient &notifications;
    CurrentUser &currentUser;
    RandomSource &random;
    AppUpdateService &updates;
    TimerSource &timers;
    VaultAccounts &accounts;
    SecureStorageService &secureStorage;
    AppRatingService &ratings;
    // Automatic backups; without it the screen has no Backups section.
    BackupService *backups = nullptr;
    // Vault encryption; without it the Security rows are not drawn.
    VaultEncryptionFlows *encryption = nullptr;
};

// The settings screen: sign-in and sign-out, the cloud-sync preference and manual
// sync, the backup-code PDF, the app PIN and the pages of the account; the profile
// card, the recovery-code status and the appearance rows are parts it owns.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the app with its services")
    Q_DISABLE_COPY_MOVE(SettingsController)
    Q_PROPERTY(SettingsProfileCard *profile READ profile CONSTANT)
    Q_PROPERTY(SettingsRecoveryStatus *recoveryCodes READ recoveryCodes CONSTANT)
    Q_PROPERTY(SettingsAppearance *appearance READ appearance CONSTANT)
    Q_PROPERTY(SettingsAutoLock *autoLock READ autoLock CONSTANT)
    Q_PROPERTY(SettingsClipboard *clipboard READ clipboard CONSTANT)
    Q_PROPERTY(SettingsUpdates *updates READ updates CONSTANT)
    Q_PROPERTY(SettingsDataTools *dataTools READ dataTools CONSTANT)
    Q_PROPERTY(SettingsExport *exporter READ exporter CONSTANT)
    // Null without a backup service.
    Q_PROPERTY(SettingsBackups *backups READ backups CONSTANT)
    Q_PROPERTY(SettingsSecurity *security READ security CONSTANT)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY stateChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY stateChanged)
    Q_PROPERTY(bool downloadingBackupCodes READ downloadingBackupCodes NOTIFY stateChanged)
    // What the "Sync to Cloud" switch shows: the preference, off while signed out.
    Q_PROPERTY(bool syncSwitchOn READ syncSwitchOn NOTIFY stateChanged)
    Q_PROPERTY(QString backupCodesSubtitle READ backupCodesSubtitle NOTIFY stateChanged)
    Q_PROPERTY(QString recoveryStatusSubtitle READ recoveryStatusSubtitle NOTIFY stateChanged)
    Q_PROPERTY(QString syncNowSubtitle READ syncNowSubtitle NOTIFY stateChanged)
    // "spinner", "chevron" or "lock".
    Q_PROPERTY(QString syncNowTrailing READ syncNowTrailing NOTIFY stateChanged)
    Q_PROPERTY(QString syncSwitchSubtitle READ syncSwitchSubtitle NOTIFY stateChanged)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY stateChanged)
    Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY stateChanged)
    Q_PROPERTY(QString sessionButtonText READ sessionButtonText NOTIFY stateChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY stateChanged)

public:
    // `pages` builds the controllers of the pages this screen opens; it outlives the screen.
    SettingsController(const UiContext &ctx, SettingsServices services, SettingsPages &pages,
                       QObject *parent = nullptr);
    ~SettingsController() override;

    static constexpr std::chrono::seconds syncPreferencePeriod{30};
    static constexpr std::chrono::seconds logoutAfterPasswordChange{2};

    [[nodiscard]] SettingsProfileCard *profile() { return &m_profile; }
    [[nodiscard]] SettingsRecoveryStatus *recoveryCodes() { return &m_recoveryCodes; }
    [[nodiscard]] SettingsAppearance *appearance() { return &m_appearance; }
    [[nodiscard]] SettingsAutoLock *autoLock() { return &m_autoLock; }
    [[nodiscard]] SettingsClipboard *clipboard() { return &m_clipboard; }
    [[nodiscard]] SettingsUpdates *updates() { return &m_updates; }
    [[nodiscard]] SettingsDataTools *dataTools() { return &m_dataTools; }
    [[nodiscard]] SettingsExport *exporter() { return &m_export; }
    [[nodiscard]] SettingsBackups *backups() { return m_backups; }
    [[nodiscard]] SettingsSecurity *security() { return &m_security; }
    [[nodiscard]] bool signedIn() const;
    [[nodiscard]] bool syncEnabled() const { return m_syncEnabled; }
    [[nodiscard]] bool syncing() const { return m_syncing; }
    [[nodiscard]] bool downloadingBackupCodes() const { return m_downloadingBackupCodes; }
    [[nodiscard]] bool syncSwitchOn() const { return signedIn() && m_syncEnabled; }
    [[nodiscard]] QString backupCodesSubtitle() const;
    [[nodiscard]] QString recoveryStatusSubtitle() const;
    [[nodiscard]] QString syncNowSubtitle() const;
    [[nodiscard]] QString syncNowTrailing() const;
    [[nodiscard]] QString syncSwitchSubtitle() const;
    [[nodiscard]] QString accountTitle() const;
    [[nodiscard]] QString accountSubtitle() const;
    [[nodiscard]] QString sessionButtonText() const;
    [[nodiscard]] QString versionLabel() const { return m_versionLabel; }

    // Intents of the view.
    Q_INVOKABLE void close();
    Q_INVOKABLE void downloadBackupCodes();
    Q_INVOKABLE void openRecoveryCodeStatus();
    Q_INVOKABLE void changeAppPin();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void setSyncToCloud(bool on);
    Q_INVOKABLE void openAccount();
    Q_INVOKABLE void changePassword();
    Q_INVOKABLE void openActiveDevices();
    Q_INVOKABLE void openNotifications();
    Q_INVOKABLE void openManualDownloadPage();
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void openTermsOfService();
    Q_INVOKABLE void rateApp();
    // Signed in: sign out; signed out: sign in for sync.
    Q_INVOKABLE void signInOrOut();

    // The flows behind the intents; tests await them.
    void loadSyncPreference();
    QCoro::Task<> syncPreferenceTickFlow();
    QCoro::Task<> setSyncToCloudFlow(bool on);
    QCoro::Task<> syncNowFlow();
    QCoro::Task<> openLoginForSyncFlow();
    // True only when already signed in; otherwise offers the sign-in and answers
    // false, so the guarded action never runs in the same tap.
    QCoro::Task<bool> requireSignedInFlow(QString reason);
    QCoro::Task<> openRecoveryCodeStatusFlow();
    QCoro::Task<> downloadBackupCodesFlow();
    QCoro::Task<> changeAppPinFlow();
    QCoro::Task<> openAccountFlow();
    QCoro::Task<> changePasswordFlow();
    QCoro::Task<> openActiveDevicesFlow();
    QCoro::Task<> openNotificationsFlow();
    QCoro::Task<> openLegalDocumentFlow(QString type, QString title);
    void openManualDownload();
    // Completes when the rating dialog closes.
    QCoro::Task<> openRateAppFlow();
    QCoro::Task<> logoutFlow();

Q_SIGNALS:
    void stateChanged();

private:
    using PageMaker = QObject *(SettingsPages::*)();
    // After the sign-in guard with `reason`: the page `make` builds, on `route`.
    QCoro::Task<> openSignedInPageFlow(QString reason, Ui::Route route, PageMaker make);
    void setSyncEnabled(bool enabled);
    void showFloating(Message::Kind kind, QString text);

    UiContext m_ctx;
    SettingsServices m_services;
    SettingsPages &m_pages;
    SettingsProfileCard m_profile;
    SettingsRecoveryStatus m_recoveryCodes;
    SettingsAppearance m_appearance;
    SettingsAutoLock m_autoLock;
    SettingsClipboard m_clipboard;
    SettingsUpdates m_updates;
    SettingsDataTools m_dataTools;
    SettingsExport m_export;
    SettingsBackups *m_backups = nullptr;
    SettingsSecurity m_security;
    bool m_syncEnabled = false;
    bool m_syncing = false;
    bool m_downloadingBackupCodes = false;
    QString m_versionLabel = QStringLiteral("...");
};
