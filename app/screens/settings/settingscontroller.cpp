/*
 * Turns taps on the settings screen into flows and derives the texts the view shows from the
 * sign-in state and the sync fields. The intents check little themselves: they start a coroutine
 * bound to this object and return at once. The texts are computed on each read, so a change to
 * what they depend on has to reach the view through stateChanged. The sync preference is kept here
 * as a copy of what the vault reports, refreshed at construction, when the sign-in state changes,
 * after a visit to the login page and by a repeating tick.
 */
#include "screens/settings/settingscontroller.h"

#include "account/accountapiclient.h"
#include "account/vaultsync.h"
#include "platform/navigator.h"
#include "platform/timersource.h"
#include "providers/authprovider.h"
#include "services/vaultaccounts.h"
#include "web/appupdateservice.h"

// The two callbacks given to m_dataTools capture this object and run later, from a tap. That
// matters for the export one: m_export is declared after m_dataTools, so it does not exist yet
// while the callback is made and must not be used from m_dataTools' constructor. m_backups is a
// child object, deleted with this one, and stays null without a backup service.
SettingsController::SettingsController(const UiContext &ctx, SettingsServices services, SettingsPages &pages,
                                       QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_services(services)
    , m_pages(pages)
    , m_profile(ctx, services.api)
    , m_recoveryCodes(services.api, services.backupCodes)
    , m_appearance(ctx)
    , m_autoLock(ctx)
    , m_clipboard(ctx)
    , m_updates(ctx, services.updates)
    , m_dataTools(ctx, {services.api, services.vault, services.currentUser, services.notifications, services.accounts,
                        [this] { return openLoginForSyncFlow(); }, [this] { return m_export._exportAccounts(); }})
    , m_export(ctx, services.accounts.vault())
    , m_backups(services.backups ? new SettingsBackups(ctx, *services.backups, this) : nullptr)
    , m_security(services.encryption)
{
    // Signed-in state feeds nearly all the texts and the switch, so one signal has the view read
    // them again.
    connect(&m_ctx.auth, &AuthProvider::changed, this, &SettingsController::stateChanged);
    // A sign-in or sign-out elsewhere changes whether the vault syncs.
    connect(&m_ctx.auth, &AuthProvider::changed, this, &SettingsController::loadSyncPreference);
    // recoveryStatusSubtitle() passes on this part's own subtitle, so a change there has to be
    // announced here too.
    connect(&m_recoveryCodes, &SettingsRecoveryStatus::changed, this, &SettingsController::stateChanged);

    // Each load runs on its own; none waits for another.
    loadSyncPreference();
    // Set without a signal: nobody can be connected to this object while it is still being
    // constructed.
    m_versionLabel = m_services.updates.getCurrentVersionLabel();
    QCoro::connect(m_recoveryCodes.loadFlow(), this, [] {});
    QCoro::connect(m_profile.loadPhotoFlow(), this, [] {});
    QCoro::connect(m_updates.refreshFlow(), this, [] {});
    QCoro::connect(m_security.refreshFlow(), this, [] {});
    // The tick asks the server, so a preference changed on another device shows here at the next
    // tick, after up to 30 seconds plus the request.
    m_services.timers.start(syncPreferencePeriod, true, this,
                            [this] { QCoro::connect(syncPreferenceTickFlow(), this, [] {}); });
}

SettingsController::~SettingsController() = default;

bool SettingsController::signedIn() const
{
    return m_ctx.auth.isSignedIn();
}

QString SettingsController::backupCodesSubtitle() const
{
    return signedIn() ? QStringLiteral("Save a PDF with your recovery codes")
                      : QStringLiteral("Sign in to generate account recovery codes");
}

QString SettingsController::recoveryStatusSubtitle() const
{
    return signedIn() ? m_recoveryCodes.subtitle() : QStringLiteral("Sign in to view recovery code status");
}

// Three cases: signed out, signed in with sync on, signed in with sync off. The sign-in check
// comes first because syncSwitchOn() is also false when signed out and would give the wrong
// reason.
QString SettingsController::syncNowSubtitle() const
{
    if (!signedIn())
        return QStringLiteral("Sign in to sync across devices");
    return syncSwitchOn() ? QStringLiteral("Manually sync with cloud") : QStringLiteral("Cloud sync is disabled");
}

// A running sync wins over the switch, so the spinner stays until the sync ends even if sync is
// turned off meanwhile.
QString SettingsController::syncNowTrailing() const
{
    if (m_syncing)
        return QStringLiteral("spinner");
    return syncSwitchOn() ? QStringLiteral("chevron") : QStringLiteral("lock");
}

QString SettingsController::syncSwitchSubtitle() const
{
    // The switch's own state: after a sign-out the kept preference syncs nothing.
    return syncSwitchOn() ? QStringLiteral("Accounts sync automatically")
                          : QStringLiteral("Sync disabled - local only");
}

QString SettingsController::accountTitle() const
{
    return signedIn() ? QStringLiteral("Profile") : QStringLiteral("Sign in");
}

QString SettingsController::accountSubtitle() const
{
    return signedIn() ? QStringLiteral("Edit profile information")
                      : QStringLiteral("Enable automatic sync and account tools");
}

QString SettingsController::sessionButtonText() const
{
    return signedIn() ? QStringLiteral("Sign out to offline mode") : QStringLiteral("Sign in for sync");
}

// Signals real changes only, so a tick that brings the same value does not make the view read
// everything again. The raw preference is stored here; syncSwitchOn() combines it with the sign-in
// state.
void SettingsController::setSyncEnabled(bool enabled)
{
    if (enabled == m_syncEnabled)
        return;
    m_syncEnabled = enabled;
    Q_EMIT stateChanged();
}

void SettingsController::showFloating(Message::Kind kind, QString text)
{
    m_ctx.messenger.show(Message::lasting(kind, std::move(text)));
}

// Reads what the vault knows locally, without a request; syncPreferenceTickFlow() is the variant
// that asks the server first.
void SettingsController::loadSyncPreference()
{
    setSyncEnabled(m_services.vault.syncActive());
}

void SettingsController::close()
{
    m_ctx.navigator.pop();
}

// A tap while the PDF is being fetched is dropped, so one download runs at a time from that point
// on.
void SettingsController::downloadBackupCodes()
{
    if (m_downloadingBackupCodes)
        return;
    QCoro::connect(downloadBackupCodesFlow(), this, [] {});
}

void SettingsController::openRecoveryCodeStatus()
{
    QCoro::connect(openRecoveryCodeStatusFlow(), this, [] {});
}

void SettingsController::changeAppPin()
{
    QCoro::connect(changeAppPinFlow(), this, [] {});
}

// Signed out, the row leads to the login page and no sync follows by itself. Signed in,
// syncNowFlow() still checks the switch and may answer with a warning.
void SettingsController::syncNow()
{
    if (!signedIn()) {
        QCoro::connect(openLoginForSyncFlow(), this, [] {});
        return;
    }
    QCoro::connect(syncNowFlow(), this, [] {});
}

void SettingsController::setSyncToCloud(bool on)
{
    QCoro::connect(setSyncToCloudFlow(on), this, [] {});
}

void SettingsController::openAccount()
{
    QCoro::connect(openAccountFlow(), this, [] {});
}

void SettingsController::changePassword()
{
    QCoro::connect(changePasswordFlow(), this, [] {});
}

void SettingsController::openActiveDevices()
{
    QCoro::connect(openActiveDevicesFlow(), this, [] {});
}

void SettingsController::openNotifications()
{
    QCoro::connect(openNotificationsFlow(), this, [] {});
}

void SettingsController::openManualDownloadPage()
{
    openManualDownload();
}

void SettingsController::openPrivacyPolicy()
{
    QCoro::connect(openLegalDocumentFlow(QStringLiteral("privacy"), QStringLiteral("Privacy Policy")), this, [] {});
}

void SettingsController::openTermsOfService()
{
    QCoro::connect(openLegalDocumentFlow(QStringLiteral("terms"), QStringLiteral("Terms of Service")), this, [] {});
}

void SettingsController::rateApp()
{
    QCoro::connect(openRateAppFlow(), this, [] {});
}

void SettingsController::signInOrOut()
{
    if (signedIn())
        QCoro::connect(logoutFlow(), this, [] {});
    else
        QCoro::connect(openLoginForSyncFlow(), this, [] {});
}

// Before any update check has answered there is no info, and an empty AppUpdateInfo is passed on
// instead. Whether a page opened is taken from the return value, which picks the message.
void SettingsController::openManualDownload()
{
    const std::optional<AppUpdateInfo> info = m_services.updates.lastAnswer();
    const bool opened = m_updates.openDownloadPage(info.value_or(AppUpdateInfo{}));
    if (opened)
        showFloating(Message::Kind::Primary, QStringLiteral("Opening the manual download page."));
    else
        showFloating(Message::Kind::Error, QStringLiteral("Could not open the manual download page."));
}
