// The settings screen's flows, each one coroutine that reads like its steps and
// stops quietly once the screen is gone.
#include "screens/settings/settingscontroller.h"

#include "account/accountapiclient.h"
#include "account/authclient.h"
#include "account/backupcodeclient.h"
#include "account/notificationclient.h"
#include "account/vaultsync.h"
#include "lock/applockservice.h"
#include "platform/dialoghost.h"
#include "platform/navigator.h"
#include "platform/timersource.h"
#include "providers/authprovider.h"
#include "screens/password/passwordchange.h"
#include "screens/settings/settingsrating.h"
#include "screens/settings/settingsrequests.h"
#include "services/currentuser.h"
#include "storage/preferencekeys.h"
#include "services/securestorageservice.h"
#include "web/appratingservice.h"
#include "web/appratingtexts.h"
#include "web/appupdateservice.h"

#include <QPointer>

namespace {

// The text of a failed call, or `fallback` when it left none.
QString errorOr(const std::optional<QString> &error, const QString &fallback)
{
    // A missing error and an empty one are treated alike, so the user never gets a blank message.
    return error && !error->isEmpty() ? *error : fallback;
}

} // namespace

// Started by the repeating timer. Without an API session there is nobody to ask, so the tick ends
// before any request. The refresh updates the vault's view of the preference, and syncActive() is
// read afterwards to pick that up.
QCoro::Task<> SettingsController::syncPreferenceTickFlow()
{
    if (!m_services.api.isLoggedIn())
        co_return;
    QPointer<SettingsController> self(this);
    co_await m_services.vault.refreshSyncPreferenceFromServer();
    if (!self)
        co_return;
    setSyncEnabled(m_services.vault.syncActive());
}

// Signed out, turning the switch on leads to the login page and turning it off does nothing. The
// request to turn it on is not kept across the login: openLoginForSyncFlow() loads whatever
// preference the vault then reports.
QCoro::Task<> SettingsController::setSyncToCloudFlow(bool on)
{
    if (!signedIn()) {
        if (on)
            co_await openLoginForSyncFlow();
        co_return;
    }
    QPointer<SettingsController> self(this);
    co_await m_services.vault.setSyncEnabled(on);
    if (!self)
        co_return;
    setSyncEnabled(on);
    if (on)
        showFloating(Message::Kind::Success, QStringLiteral("Cloud sync enabled on all devices"));
    else
        showFloating(Message::Kind::Warning, QStringLiteral("Cloud sync disabled on all devices"));
}

// Checks the switch, not just the sign-in, as the row can be tapped while sync is off.
QCoro::Task<> SettingsController::syncNowFlow()
{
    if (!syncSwitchOn()) {
        showFloating(Message::Kind::Warning, QStringLiteral("Sync is disabled. Enable \"Sync to Cloud\" first."));
        co_return;
    }
    QPointer<SettingsController> self(this);
    // The flag is raised and announced before the wait, so the trailing icon goes from "chevron"
    // to "spinner" and back once the flag is cleared. Clearing it comes after the check of self,
    // because the flag is a member and gone with the screen.
    m_syncing = true;
    Q_EMIT stateChanged();
    const bool synced = co_await m_services.vault.syncAccounts();
    if (!self)
        co_return;
    m_syncing = false;
    Q_EMIT stateChanged();
    if (synced)
        showFloating(Message::Kind::Success, QStringLiteral("Sync complete"));
    else
        showFloating(Message::Kind::Error, errorOr(m_services.vault.lastError(),
                                                   QStringLiteral("Sync failed. Check your internet connection.")));
}

// Continues when the push completes and reloads everything that depends on the account. The
// outcome of the login is not examined: someone who returned without signing in gets the same
// reloads. Each wait is followed by a new check, as the screen may close during any of them.
QCoro::Task<> SettingsController::openLoginForSyncFlow()
{
    QPointer<SettingsController> self(this);
    QObject *login = m_pages.login(true);
    co_await m_ctx.navigator.push(Ui::Route::Login, login);
    if (!self)
        co_return;
    loadSyncPreference();
    co_await m_recoveryCodes.loadFlow();
    if (!self)
        co_return;
    co_await m_profile.loadPhotoFlow();
}

QCoro::Task<bool> SettingsController::requireSignedInFlow(QString reason)
{
    // Both the app's sign-in state and the API session must hold. A user shown as signed in whose
    // session is gone gets the offer too, instead of a page whose requests have no session.
    if (signedIn() && m_services.api.isLoggedIn())
        co_return true;
    QPointer<SettingsController> self(this);
    ConfirmRequest request;
    request.title = QStringLiteral("Sign in required");
    request.text = reason + QStringLiteral("\n\nYou can keep using local codes offline. Sign in when you want "
                                           "automatic cross-platform sync.");
    request.cancelLabel = QStringLiteral("Not now");
    request.confirmLabel = QStringLiteral("Sign in");
    const bool signIn = co_await m_ctx.dialogs.confirm(std::move(request));
    // The answer stays false even after a successful login, so callers simply stop and the user
    // taps the row again.
    if (self && signIn)
        co_await openLoginForSyncFlow();
    co_return false;
}

// Signed in, a tap just reloads the status shown in the row. Signed out, the guard is used for its
// offer alone; its answer is of no use, as the signed-in case has returned already.
QCoro::Task<> SettingsController::openRecoveryCodeStatusFlow()
{
    if (signedIn()) {
        co_await m_recoveryCodes.loadFlow();
        co_return;
    }
    const QString reason = QStringLiteral("Recovery codes are available after you sign in.");
    const bool allowed = co_await requireSignedInFlow(reason);
    Q_UNUSED(allowed)
}

// Asks for the sign-in first and the unlock second, so a signed-out user is not made to unlock for
// a download that cannot start.
QCoro::Task<> SettingsController::downloadBackupCodesFlow()
{
    QPointer<SettingsController> self(this);
    const QString reason = QStringLiteral("Backup-code PDFs are tied to your synced account and primary device.");
    const bool allowed = co_await requireSignedInFlow(reason);
    if (!self || !allowed)
        co_return;
    const QPointer<QObject> context(this);
    const bool unlocked = co_await m_ctx.lock.authenticateToUnlock(context);
    if (!self)
        co_return;
    if (!unlocked) {
        showFloating(Message::Kind::Warning, QStringLiteral("Unlock with device security or your app PIN first."));
        co_return;
    }

    // Raised after both prompts, so the row shows a download only while one is running. It must be
    // cleared on success and failure alike, or downloadBackupCodes() would refuse later taps; that
    // is why it is reset before the path is looked at.
    m_downloadingBackupCodes = true;
    Q_EMIT stateChanged();
    const std::optional<QString> path = co_await m_services.backupCodes.downloadBackupCodesPdf();
    if (!self)
        co_return;
    m_downloadingBackupCodes = false;
    Q_EMIT stateChanged();
    if (!path) {
        showFloating(Message::Kind::Error, errorOr(m_services.backupCodes.lastError(),
                                                   QStringLiteral("Could not download backup codes right now.")));
        co_return;
    }

    // The status is reloaded before the dialog opens, so the row behind it is up to date.
    co_await m_recoveryCodes.loadFlow();
    if (!self)
        co_return;
    BackupCodesSavedRequest saved{QStringLiteral("Backup Codes Saved"),
                                  QStringLiteral("Your Corvantix backup codes PDF was downloaded successfully."),
                                  *path, QStringLiteral("Close")};
    co_await m_ctx.dialogs.show(std::move(saved));
}

// Needs no sign-in, since the PIN belongs to the app on this device. A cancelled or failed setup
// ends without a message from here.
QCoro::Task<> SettingsController::changeAppPinFlow()
{
    QPointer<SettingsController> self(this);
    const QPointer<QObject> context(this);
    const bool changed = co_await m_ctx.lock.setupAppPinFromSettings(context);
    if (!self || !changed)
        co_return;
    // Without an API session there is no account feed to write to, and the success message below
    // is shown all the same.
    if (m_services.api.isLoggedIn()) {
        QString label = m_services.api.getCurrentDeviceLabel();
        // Recorded in the account's feed without waiting; a failure changes nothing here.
        QCoro::connect(m_services.notifications.logAppPinChangedNotification(std::move(label)), this,
                       [](bool) {});
    }
    m_ctx.messenger.show(Message::plainSuccess(QStringLiteral("PIN changed successfully")));
}

QCoro::Task<> SettingsController::openAccountFlow()
{
    if (!signedIn()) {
        co_await openLoginForSyncFlow();
        co_return;
    }
    QPointer<SettingsController> self(this);
    QObject *page = m_pages.profile();
    co_await m_ctx.navigator.push(Ui::Route::Profile, page);
    if (!self)
        co_return;
    // The photo may have been changed on the profile page, so the card loads it again after the
    // visit.
    co_await m_profile.loadPhotoFlow();
}

// The guard, the password dialog and the later logout are separate steps. The dialog gets the user
// name as it was at its start, or an empty one when no name is known.
QCoro::Task<> SettingsController::changePasswordFlow()
{
    QPointer<SettingsController> self(this);
    const QString reason = QStringLiteral("Password changes are available after you sign in.");
    const bool allowed = co_await requireSignedInFlow(reason);
    if (!self || !allowed)
        co_return;
    // Copies that live as long as the dialog, whatever happens to the screen.
    const UiContext ctx = m_ctx;
    const QString userName = m_services.currentUser.signedInName().value_or(QString());
    const bool changed = co_await PasswordChange::run(ctx, m_services.auth, m_services.random, userName);
    if (!self || !changed)
        co_return;
    // Waits two seconds so that the outcome of the change can be read before the logout question
    // appears. logoutFlow() still asks, so declining keeps the session.
    m_services.timers.start(logoutAfterPasswordChange, false, this,
                            [this] { QCoro::connect(logoutFlow(), this, [] {}); });
}

// Shared by the pages that need an account. `make` is a pointer to a member of SettingsPages,
// called after the guard has passed, so no page is built for a signed-out user. With
// &SettingsPages::deviceSessions, for instance, it calls m_pages.deviceSessions(). No member is
// used after the push, so no further check is needed.
QCoro::Task<> SettingsController::openSignedInPageFlow(QString reason, Ui::Route route, PageMaker make)
{
    QPointer<SettingsController> self(this);
    const bool allowed = co_await requireSignedInFlow(std::move(reason));
    if (!self || !allowed)
        co_return;
    QObject *page = (m_pages.*make)();
    co_await m_ctx.navigator.push(route, page);
}

QCoro::Task<> SettingsController::openActiveDevicesFlow()
{
    const QString reason = QStringLiteral("Device sessions are available after you sign in.");
    co_await openSignedInPageFlow(reason, Ui::Route::DeviceSessions, &SettingsPages::deviceSessions);
}

QCoro::Task<> SettingsController::openNotificationsFlow()
{
    const QString reason = QStringLiteral("Notifications are available after you sign in.");
    co_await openSignedInPageFlow(reason, Ui::Route::Notifications, &SettingsPages::notifications);
}

// Has no sign-in guard, so the legal texts can be read offline from an account.
QCoro::Task<> SettingsController::openLegalDocumentFlow(QString type, QString title)
{
    QObject *page = m_pages.legalDocument(std::move(type), std::move(title));
    co_await m_ctx.navigator.push(Ui::Route::LegalDocument, page);
}

// Reached from the session button and from the timer after a password change. The session is ended
// first, then the app switches to offline mode, and the screen closes last.
QCoro::Task<> SettingsController::logoutFlow()
{
    QPointer<SettingsController> self(this);
    ConfirmRequest request;
    request.title = QStringLiteral("Logout");
    request.text = QStringLiteral("Your codes will remain saved on this device.");
    request.cancelLabel = QStringLiteral("Cancel");
    request.confirmLabel = QStringLiteral("Logout");
    const bool confirmed = co_await m_ctx.dialogs.confirm(std::move(request));
    if (!self || !confirmed)
        co_return;
    co_await m_services.auth.logout();
    if (!self)
        co_return;
    m_ctx.auth.continueOffline();
    close();
}

// Collects what the rating form needs, then opens it. The two lookups are extras: if either fails
// with an AppRatingError, the form opens without its data.
QCoro::Task<> SettingsController::openRateAppFlow()
{
    QPointer<SettingsController> self(this);
    const bool allowed = co_await requireSignedInFlow(QStringLiteral("Only signed-in users can send app reviews."));
    if (!self || !allowed)
        co_return;

    SecureStorageService &storage = m_services.secureStorage;
    const std::optional<QString> userId = storage.read(PreferenceKeys::userId.key());
    const std::optional<QString> userEmail = storage.read(PreferenceKeys::userEmail.key());
    const std::optional<QString> userName = storage.read(PreferenceKeys::currentUser.key());
    // The key is built from the three stored values, any of which may be missing. If they yield no
    // key, the reason is logged and no dialog opens.
    const std::optional<QString> reviewerKey = AppRatingTexts::reviewerKey(userId, userEmail, userName);
    if (!reviewerKey) {
        qWarning("%s", AppRatingTexts::signedInRequired);
        co_return;
    }

    SettingsRatingStart start;
    start.reviewerKey = *reviewerKey;
    start.platform = AppRatingService::platform();
    // The fields are filled after the wait, so a failed lookup leaves both the earlier rating and
    // the known name at their defaults.
    try {
        auto request = m_services.ratings.fetchMyRating(start.platform, start.reviewerKey);
        AppRatingLookup lookup = co_await std::move(request);
        start.existing = std::move(lookup.rating);
        start.knownName = lookup.displayName;
    } catch (const AppRatingError &) {
        // The dialog opens as for a first rating.
    }
    // Placed after the try block so that it covers both outcomes: the screen may have closed
    // during a failed lookup as well, and the next request uses m_services.
    if (!self)
        co_return;
    // Has its own try block, so a failed summary does not discard a rating that was already found.
    try {
        auto request = m_services.ratings.fetchPlatformSummary(start.platform);
        start.summary = co_await std::move(request);
    } catch (const AppRatingError &) {
        // No summary card.
    }
    if (!self)
        co_return;

    start.appVersion = m_services.updates._version();
    start.buildNumber = m_services.updates._buildText();
    start.deviceLabel = m_services.api.getCurrentDeviceLabel();
    start.accountUserId = userId.value_or(QString());
    start.accountEmail = userEmail.value_or(QString());
    start.accountUsername = userName.value_or(QString());
    auto *form = new SettingsRatingForm(m_services.ratings, m_ctx.messenger, m_ctx.urls, m_ctx.dialogs,
                                        std::move(start), &m_ctx.clipboard, this);
    // Guards the form instead of the screen. The form is a child of this object, so closing the
    // screen deletes it and clears the guard; after the dialog nothing else is touched, and one
    // check is enough.
    QPointer<SettingsRatingForm> guard(form);
    (void)co_await m_ctx.dialogs.showForm(Ui::DialogKind::RateApp, form);
    if (guard)
        guard->deleteLater();
}
