#include "screens/home/homecontroller.h"

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/dialoghost.h"
#include "platform/logging.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "providers/authprovider.h"
#include "screens/home/deleterequests.h"
#include "services/currentuser.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "services/vaultrepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencestore.h"
#include "storage/storeerror.h"
#include "account/accountapiclient.h"
#include "account/authclient.h"
#include "account/notificationclient.h"
#include "account/profileclient.h"
#include "account/vaultsync.h"

#include <QPointer>
#include <algorithm>

namespace {

const QString loadErrorText = QStringLiteral("Failed to load your saved codes.");
const QString signInToSyncText = QStringLiteral("Sign in to enable automatic cross-platform sync.");
const QString noServiceText = QStringLiteral("No internet or server unavailable");
constexpr qint64 reminderIntervalMs = 24LL * 60 * 60 * 1000;
constexpr int reminderDurationMs = 5000;
const QString signInToDeleteText = QStringLiteral("Sign in first to delete synced accounts everywhere.");

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

HomeController::HomeController(const UiContext &ctx, HomeServices services, AccountClients account, HomePages &pages,
                               QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_services(services)
    , m_account(account)
    , m_pages(pages)
    , m_model(ctx.clock)
{
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        refreshCodes();
        armRefresh();
    });
    connect(&m_model, &AccountListModel::countChanged, this, &HomeController::notifyListState);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &HomeController::notifyListState);
    connect(&m_ctx.auth, &AuthProvider::changed, this, &HomeController::sessionChanged);
    m_reminderTimer.setSingleShot(true);
    connect(&m_reminderTimer, &QTimer::timeout, this, [this] { setReminderVisible(false); });
    m_profile = std::make_shared<ProfileClient>(m_account.api);
    m_syncEnabled = isSyncEnabled();
    _loadData();
    QCoro::connect(loadUnreadCountFlow(), this, [] {});
}

HomeController::~HomeController() = default;

// --- sync seams -------------------------------------------------------------

bool HomeController::isLoggedIn() const
{
    return m_account.api.isLoggedIn();
}

bool HomeController::isSyncEnabled() const
{
    return m_account.vault.isSyncEnabled();
}

void HomeController::deleteAccountLocalOnly(const QString &id)
{
    // The sync service also records the deletion for the next sync.
    m_account.vault.deleteAccountLocalOnly(id);
}

QCoro::Task<bool> HomeController::deleteAccountEverywhere(QString id)
{
    co_return co_await m_account.vault.deleteAccountEverywhere(std::move(id));
}

QCoro::Task<QVariant> HomeController::openLoginFlow(bool returnToCaller)
{
    QObject *login = m_pages.login(returnToCaller);
    const Ui::Route route = Ui::Route::Login;
    QVariant result = co_await m_ctx.navigator.push(route, login);
    co_return result;
}

void HomeController::openLogin(bool returnToCaller)
{
    QCoro::connect(openLoginFlow(returnToCaller), this, [](const QVariant &) {});
}

void HomeController::_openLoginForSync()
{
    QCoro::connect(openLoginForSyncFlow(), this, [] {});
}

QCoro::Task<> HomeController::openLoginForSyncFlow()
{
    QPointer<HomeController> self(this);
    m_ctx.messenger.hideCurrent();
    co_await openLoginFlow(true);
    if (!self)
        co_return;
    // Signing in may have turned sync on and brought another vault box.
    m_syncEnabled = isSyncEnabled();
    try {
        reloadAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Home: reloading the vault failed:")
                                   << QString::fromUtf8(error.what());
    }
    co_await loadProfileFlow();
    if (!self)
        co_return;
    co_await loadUnreadCountFlow();
    if (!self)
        co_return;
    refreshCodes();
}

QCoro::Task<> HomeController::loadProfileFlow()
{
    QPointer<HomeController> self(this);
    std::optional<QString> name;
    std::optional<QString> photo;
    if (m_ctx.auth.isSignedIn() && isLoggedIn()) {
        const std::optional<QString> user = m_services.currentUser.signedInName();
        name = user.value_or(QStringLiteral("Signed in"));
        if (user && !user->isEmpty()) {
            const std::shared_ptr<ProfileClient> profiles = m_profile;
            const std::optional<nlohmann::ordered_json> profile = co_await profiles->getProfile();
            if (!self)
                co_return;
            if (profile && profile->is_object()) {
                const auto inner = profile->find("profile");
                if (inner != profile->end() && inner->is_object()) {
                    const auto path = inner->find("profile_photo");
                    if (path != inner->end() && path->is_string())
                        photo = QString::fromStdString(path->get<std::string>());
                }
            }
        }
    } else {
        name = QStringLiteral("Offline vault");
    }
    m_displayName = std::move(name);
    m_photoPath = std::move(photo);
    Q_EMIT sessionChanged();
}

QCoro::Task<> HomeController::loadUnreadCountFlow()
{
    QPointer<HomeController> self(this);
    int unread = 0;
    if (isLoggedIn()) {
        const QList<AppNotificationItem> items = co_await m_account.notifications.getNotifications();
        if (!self)
            co_return;
        unread = int(std::count_if(items.cbegin(), items.cend(), [](const AppNotificationItem &item) { return !item.isRead; }));
    }
    setUnreadCount(unread);
}

void HomeController::setUnreadCount(int count)
{
    if (count == m_unreadCount)
        return;
    m_unreadCount = count;
    Q_EMIT unreadCountChanged();
}

// --- state --------------------------------------------------------------------

bool HomeController::showEmptyState() const
{
    return !m_loading && !m_loadError && m_model.rowCount() == 0;
}

QString HomeController::hideAllLabel() const
{
    return m_allHidden ? QStringLiteral("Show codes") : QStringLiteral("Hide codes");
}

bool HomeController::signedIn() const
{
    return m_ctx.auth.isSignedIn();
}

QString HomeController::displayName() const
{
    return m_displayName.value_or(QStringLiteral("Two-Factor Security"));
}

QString HomeController::unreadBadgeFor(int count)
{
    if (count <= 0)
        return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString HomeController::photoUrl() const
{
    return m_photoPath ? photoUrlFor(m_account.api.http().baseUrl(), *m_photoPath) : QString();
}

QString HomeController::photoUrlFor(const QUrl &apiBase, const QString &photoPath)
{
    QString path = photoPath;
    const QString media = QStringLiteral("/media/");
    if (const qsizetype at = path.indexOf(media); at >= 0)
        path.remove(at, media.size());
    const QString origin = apiBase.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    return origin + media + path;
}

void HomeController::setSearchText(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == m_searchText)
        return;
    m_searchText = lower;
    m_model.setFilter(m_searchText);
    Q_EMIT searchTextChanged();
    notifyListState();
}

void HomeController::setLoading(bool loading, std::optional<QString> error)
{
    if (loading == m_loading && error == m_loadError)
        return;
    m_loading = loading;
    m_loadError = std::move(error);
    Q_EMIT loadingChanged();
    notifyListState();
}

void HomeController::notifyListState()
{
    const int count = accountCount();
    const bool empty = showEmptyState();
    if (count == m_lastCount && empty == m_lastEmpty)
        return;
    m_lastCount = count;
    m_lastEmpty = empty;
    Q_EMIT listStateChanged();
}

// --- loading and codes ------------------------------------------------------

void HomeController::_loadData()
{
    QCoro::connect(loadDataFlow(), this, [] {});
}

QCoro::Task<> HomeController::loadDataFlow()
{
    QPointer<HomeController> self(this);
    bool failed = false;
    try {
        const bool loggedIn = isLoggedIn();
        m_account.vault.migrateLegacyLocalAccounts();
        reloadAccounts();
        co_await loadProfileFlow();
        if (!self)
            co_return;
        if (loggedIn && isSyncEnabled()) {
            // Merging keeps every local record and adds the cloud's.
            co_await m_account.vault.downloadAndMergeAccounts();
            if (!self)
                co_return;
            reloadAccounts();
        }
        refreshCodes();
        armRefresh();
        QCoro::connect(loadUnreadCountFlow(), this, [] {});
        setLoading(false, std::nullopt);
        _showOfflineBackupReminderIfNeeded();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Home: loading the vault failed:")
                                   << QString::fromUtf8(error.what());
        failed = true;
    }
    if (failed && self) {
        m_refreshTimer.stop();
        setLoading(false, loadErrorText);
    }
}

void HomeController::reloadAccounts()
{
    VaultRepository &vault = m_services.vault;
    QList<OTPAccount> accounts = vault.accountsNewestFirst();
    // Box names are kept in lower case.
    qCInfo(lcApp).noquote()
        << QStringLiteral("User box: %1 has %2 accounts").arg(vault.vaultBoxName().toLower()).arg(accounts.size());
    m_model.setAccounts(std::move(accounts));
}

void HomeController::refreshCodes()
{
    OTPService &otp = m_services.otp;
    const int seconds = otp.secondsRemaining();
    QHash<QString, QString> codes;
    QHash<QString, int> secondsLeft;
    QSet<QString> invalid;
    for (const OTPAccount &account : m_model.accounts()) {
        const OTPService::Result code = otp.generate(account.secret);
        if (code.status == OTPService::Result::Status::InvalidSecret)
            invalid.insert(account.id);
        codes.insert(account.id, code.text);
        secondsLeft.insert(account.id, seconds);
    }
    m_model.applyCodes(std::move(codes), std::move(secondsLeft), std::move(invalid));
}

void HomeController::armRefresh()
{
    // Fire just after the next whole second, so the countdown steps with the clock.
    const qint64 intoSecond = m_ctx.clock.nowMs() % 1000;
    m_refreshTimer.start(int(1000 - (intoSecond < 0 ? intoSecond + 1000 : intoSecond)));
}

void HomeController::retry()
{
    setLoading(true, std::nullopt);
    _loadData();
}

// --- card actions -------------------------------------------------------------

void HomeController::copyCode(const QString &id)
{
    if (!m_model.account(id))
        return;
    QString code = m_model.rawCode(id);
    code.remove(QLatin1Char(' '));
    // "------" and "Error" are no codes: the clipboard keeps what it held.
    const bool isCode = code.size() == 6
        && std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!isCode) {
        m_ctx.messenger.show(Message::error(m_model.hasInvalidSecret(id)
                                                ? QStringLiteral("This account's secret is invalid; no code to copy.")
                                                : QStringLiteral("There is no code to copy for this account.")));
        return;
    }
    m_ctx.clipboard.setText(code);
    m_ctx.messenger.show(Message::success(QStringLiteral("Copied to clipboard")));
}

void HomeController::toggleHidden(const QString &id)
{
    if (m_model.account(id))
        m_model.setHidden(id, !m_model.isHidden(id));
}

void HomeController::toggleAllHidden()
{
    m_allHidden = !m_allHidden;
    m_model.setAllHidden(m_allHidden);
    Q_EMIT allHiddenChanged();
}

void HomeController::editTitle(const QString &id)
{
    QCoro::connect(editTitleFlow(id), this, [] {});
}

void HomeController::showQr(const QString &id)
{
    QCoro::connect(showQrFlow(id), this, [] {});
}

void HomeController::deleteAccount(const QString &id)
{
    QCoro::connect(deleteFlow(id), this, [] {});
}

void HomeController::addAccount()
{
    QCoro::connect(addAccountFlow(), this, [] {});
}

QCoro::Task<> HomeController::editTitleFlow(QString id)
{
    QPointer<HomeController> self(this);
    const std::optional<OTPAccount> found = m_model.account(id);
    if (!found)
        co_return;

    TextRequest request;
    request.title = QStringLiteral("Edit Account Title");
    request.label = QStringLiteral("Title");
    request.hint = QStringLiteral("Enter account title");
    request.initialText = found->service;
    request.capitalizeWords = true;
    const std::optional<QString> answer = co_await m_ctx.dialogs.askText(std::move(request));
    if (!self || !answer)
        co_return;

    const QString title = answer->trimmed();
    // The record may have changed while the dialog was open.
    std::optional<OTPAccount> account = m_model.account(id);
    if (title.isEmpty() || !account || title == account->service)
        co_return;

    try {
        m_services.vault.rename(*account, title);
    } catch (const StoreError &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Home: storing the new title failed:") << error.message();
        m_ctx.messenger.show(Message::error(QStringLiteral("Could not save the account title.")));
        co_return;
    }
    m_model.renameAccount(id, title);

    const QString updated = QStringLiteral("Account title updated");
    if (!isSyncEnabled()) {
        m_ctx.messenger.show(Message::success(updated));
        co_return;
    }
    // The local title wins over the cloud copy's older one.
    const bool synced = co_await m_account.vault.syncAccounts(true);
    if (!self)
        co_return;
    if (synced)
        m_ctx.messenger.show(Message::success(updated));
    else
        m_ctx.messenger.show(Message::warning(QStringLiteral("Title updated locally. Cloud sync pending.")));
}

QCoro::Task<> HomeController::showQrFlow(QString id)
{
    QPointer<HomeController> self(this);
    const std::optional<OTPAccount> account = m_model.account(id);
    if (!account)
        co_return;
    const QString userId = m_services.otp.getCurrentUserId();
    const std::optional<QString> base32 = VaultRepository::openSecret(*account, userId);
    if (!base32) {
        m_ctx.messenger.show(Message::error(QStringLiteral("Could not unlock the Base32 secret for this account.")));
        co_return;
    }
    const Ui::Route route = Ui::Route::ShowQr;
    QObject *controller = m_pages.showQr(*base32, *account);
    co_await m_ctx.navigator.push(route, controller);
    if (!self)
        co_return;
}

bool HomeController::isDeleteConfirmation(const QString &typed)
{
    return typed.toUpper() == QLatin1String("DELETE");
}

QCoro::Task<> HomeController::deleteFlow(QString id)
{
    QPointer<HomeController> self(this);
    const std::optional<OTPAccount> account = m_model.account(id);
    if (!account)
        co_return;

    const bool loggedIn = isLoggedIn();
    const bool syncOn = loggedIn && isSyncEnabled();
    DeleteChoiceRequest where;
    where.title = QStringLiteral("Delete ") + quoted(account->service);
    where.text = QStringLiteral("Where should this account be deleted?");
    where.localTitle = QStringLiteral("This device only");
    where.localLine = syncOn ? QStringLiteral("Cloud sync is ON. This account may come back when you sync!")
                             : QStringLiteral("Local only. Other devices keep the account.");
    where.signedIn = loggedIn;
    where.everywhereTitle =
        loggedIn ? QStringLiteral("Everywhere (Permanent)") : QStringLiteral("Everywhere (Sign in required)");
    where.everywhereLine = loggedIn ? QStringLiteral("Removed from all devices & cloud. Cannot be undone!")
                                    : QStringLiteral("Cloud deletion is not available while using offline mode.");
    where.everywhereResult = loggedIn ? QStringLiteral("everywhere") : QStringLiteral("signin");
    const QVariant answer = co_await m_ctx.dialogs.show(std::move(where));
    if (!self)
        co_return;
    const QString choice = answer.typeId() == QMetaType::QString ? answer.toString() : QString();

    if (choice == QLatin1String("signin")) {
        m_ctx.messenger.show(Message::warning(signInToDeleteText));
        co_return;
    }

    if (choice == QLatin1String("local")) {
        if (isLoggedIn() && isSyncEnabled()) {
            ConfirmRequest warning;
            warning.title = QStringLiteral("Sync Warning");
            warning.text = QStringList{
                QStringLiteral("Cloud sync is currently ENABLED."),
                QStringLiteral("If you delete this account locally only, it may be restored from the cloud when you sync."),
                QStringLiteral("To permanently delete this account, choose \"Everywhere\" instead."),
                QStringLiteral("Are you sure you want to delete locally only?"),
            }.join(QStringLiteral("\n\n"));
            warning.confirmLabel = QStringLiteral("Delete Locally");
            warning.confirmTone = QStringLiteral("warning");
            const bool yes = co_await m_ctx.dialogs.confirm(std::move(warning));
            if (!self || !yes)
                co_return;
        }
        try {
            deleteAccountLocalOnly(id);
        } catch (const StoreError &error) {
            qCWarning(lcApp).noquote() << QStringLiteral("Home: deleting the account failed:") << error.message();
            m_ctx.messenger.show(Message::error(QStringLiteral("Could not delete the account.")));
            co_return;
        }
        m_model.removeAccount(id);
        m_ctx.messenger.show(Message::warning(QStringLiteral("Account removed from this device only")));
        co_return;
    }

    if (choice == QLatin1String("everywhere")) {
        if (!isLoggedIn()) {
            m_ctx.messenger.show(Message::warning(signInToDeleteText));
            co_return;
        }
        PermanentDeleteRequest permanent;
        permanent.service = account->service;
        permanent.title = QStringLiteral("PERMANENT DELETION");
        permanent.text = QStringLiteral("This action is IRREVERSIBLE and will delete ") + quoted(account->service)
                         + QStringLiteral(" from ALL your devices and the cloud.");
        permanent.boxText = QStringLiteral("This cannot be undone!");
        permanent.prompt = QStringLiteral("Type \"DELETE\" below to confirm:");
        permanent.hint = QStringLiteral("Type DELETE here");
        permanent.confirmLabel = QStringLiteral("Delete Forever");
        const QVariant confirmed = co_await m_ctx.dialogs.show(std::move(permanent));
        if (!self || confirmed.typeId() != QMetaType::Bool || !confirmed.toBool())
            co_return;
        m_ctx.messenger.show(Message::neutral(QStringLiteral("Deleting everywhere")));
        QString target = id;
        const bool deleted = co_await deleteAccountEverywhere(std::move(target));
        if (!self)
            co_return;
        if (deleted) {
            m_model.removeAccount(id);
            m_ctx.messenger.show(Message::error(QStringLiteral("Account deleted from all devices")));
        } else {
            m_ctx.messenger.show(Message::error(QStringLiteral("Failed to delete from cloud try again")));
        }
    }
    // "cancel" or dismissed: nothing happens.
}

// --- header actions -------------------------------------------------------------

QCoro::Task<> HomeController::addAccountFlow()
{
    QPointer<HomeController> self(this);
    const Ui::Route route = Ui::Route::AddAccount;
    QObject *controller = m_pages.addAccount();
    const QVariant result = co_await m_ctx.navigator.push(route, controller);
    if (!self || result.typeId() != QMetaType::Bool || !result.toBool())
        co_return;
    try {
        reloadAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Home: reloading the vault failed:") << QString::fromUtf8(error.what());
    }
    refreshCodes();
    QCoro::connect(loadUnreadCountFlow(), this, [] {});
    _showOfflineBackupReminderIfNeeded();
    Message added{Message::Kind::Success, QStringLiteral("Success. Account added.")};
    added.durationMs = 4000;
    added.replaceCurrent = false;
    added.showIcon = false;
    m_ctx.messenger.show(std::move(added));
}

void HomeController::openAvatar()
{
    if (m_ctx.auth.isSignedIn()) {
        // The profile screen plugs in here.
        return;
    }
    openLogin(false);
}

void HomeController::signInToSync()
{
    _openLoginForSync();
}

void HomeController::syncNow()
{
    if (!isLoggedIn()) {
        m_ctx.messenger.show(Message::warning(signInToSyncText));
        _openLoginForSync();
        return;
    }
    if (!isSyncEnabled()) {
        m_ctx.messenger.show(Message::warning(QStringLiteral("Sync is disabled. Enable it in Settings -> Sync to Cloud")));
        return;
    }
    if (m_syncing)
        return;   // one manual sync at a time; the spinner says it is running
    QCoro::connect(syncNowFlow(), this, [] {});
}

QCoro::Task<> HomeController::syncNowFlow()
{
    QPointer<HomeController> self(this);
    m_syncing = true;
    Q_EMIT syncingChanged();
    bool ok = false;
    bool threw = false;
    try {
        ok = co_await m_account.vault.syncAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Home: manual sync failed:") << QString::fromUtf8(error.what());
        threw = true;
    }
    if (!self)
        co_return;
    m_syncing = false;
    Q_EMIT syncingChanged();
    const QString lastError = m_account.vault.lastError().value_or(QString());
    if (threw) {
        m_ctx.messenger.show(Message::error(lastError.isEmpty() ? QStringLiteral("Sync failed. Check your internet connection.") : lastError));
        co_return;
    }
    if (!ok) {
        m_ctx.messenger.show(Message::warning(lastError.isEmpty() ? noServiceText : lastError));
        co_return;
    }
    try {
        reloadAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Home: reloading the vault failed:") << QString::fromUtf8(error.what());
    }
    refreshCodes();
    co_await loadUnreadCountFlow();
    if (!self)
        co_return;
    m_ctx.messenger.show(Message::success(QStringLiteral("Sync completed!")));
}

void HomeController::openNotifications()
{
    if (m_ctx.auth.isSignedIn()) {
        // The notifications screen plugs in here; until then the action does nothing.
        return;
    }
    openLogin(false);
}

void HomeController::openSettings()
{
    // The settings screen plugs in here.
    qCInfo(lcApp) << "Home: settings screen requested";
}

// --- offline backup reminder ----------------------------------------------------

QString HomeController::reminderText()
{
    return QStringLiteral("Your codes are saved on this device. Sign in anytime to back them up and sync across devices.");
}

void HomeController::setReminderVisible(bool visible)
{
    if (visible == m_reminderVisible)
        return;
    m_reminderVisible = visible;
    Q_EMIT reminderChanged();
}

void HomeController::_showOfflineBackupReminderIfNeeded()
{
    if (m_reminderVisible || isLoggedIn() || m_model.accounts().isEmpty())
        return;
    PreferenceStore &prefs = m_services.preferences;
    const qint64 now = m_ctx.clock.nowMs();
    const QString reminderKey = PreferenceKeys::offlineBackupReminderLastShown.key();
    if (now - prefs.getInt(reminderKey).value_or(PreferenceKeys::offlineBackupReminderLastShown.whenAbsent)
        < reminderIntervalMs)
        return;
    if (!prefs.setInt(reminderKey, now))
        qCWarning(lcApp) << "Home: could not store when the backup reminder was shown";
    m_ctx.messenger.hideCurrent();
    setReminderVisible(true);
    m_reminderTimer.start(reminderDurationMs);
}

void HomeController::reminderSignIn()
{
    m_reminderTimer.stop();
    setReminderVisible(false);
    _openLoginForSync();
}
