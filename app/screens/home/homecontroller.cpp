/*
 * Runs the vault screen: it fills the list model from the local vault first, then adds what the
 * account service has, and ticks the codes once a second. Data takes one path, from the vault
 * through reloadAccounts into the model, and the flows that may change the vault end by calling it
 * and refreshCodes. Work that waits is written as coroutines, started by plain methods that do not
 * block. The screen may be destroyed while one is suspended, so they hold a QPointer to it and
 * test that before touching members again. List properties are announced through notifyListState,
 * which drops repeats.
 */
#include "screens/home/homecontroller.h"

#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "services/otpservice.h"
#include "services/vaultrepository.h"
#include "account/accountapiclient.h"
#include "account/vaultsync.h"

#include <QPointer>

namespace {

const QString loadErrorText = QStringLiteral("Failed to load your saved codes.");
const QString signInToSyncText = QStringLiteral("Sign in to enable automatic cross-platform sync.");
const QString readOnlyTopic = QStringLiteral("vault-read-only");
const QString noServiceText = QStringLiteral("No internet or server unavailable");
} // namespace

// The header, reminder and actions come after the model in the class; the reminder and the actions
// are handed a reference to it, so the model must be constructed before them and destroyed after
// them.
HomeController::HomeController(const UiContext &ctx, HomeServices services, AccountClients account, HomePages &pages,
                               QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_services(services)
    , m_account(account)
    , m_pages(pages)
    , m_model(ctx.clock, services.otp)
    , m_header(ctx, services.currentUser, account.api, account.notifications, pages)
    , m_reminder(ctx, services.preferences, account.api, m_model)
    , m_actions(ctx, AccountActions::Services{services.vault, services.otp, account.api, account.vault, pages}, m_model)
    , m_clockWarning(services.clockSync)
    , m_backupWarning(services.backups)
{
    m_clockWarning.refresh();
    m_refreshTimer.setSingleShot(true);
    // A coarse timer may be off by about five percent, some 50 ms in a second, and could fire
    // before the second has turned.
    m_refreshTimer.setTimerType(Qt::PreciseTimer);
    // The timer is single-shot and armed anew after each tick, so the delay is measured from the
    // clock again and small errors do not add up.
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        refreshCodes();
        armRefresh();
    });
    connect(&m_actions, &AccountActions::codesStale, this, &HomeController::refreshCodes);
    // One change of the list may arrive through both signals; notifyListState compares with the
    // last state and reports it once.
    connect(&m_model, &AccountListModel::countChanged, this, &HomeController::notifyListState);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &HomeController::notifyListState);
    // The plain login does not come back here, so nothing is reloaded after it; the two sync
    // sign-ins return and reload.
    connect(&m_header, &HomeHeader::loginRequested, this, [this] { openLogin(false); });
    connect(&m_header, &HomeHeader::syncSignInRequested, this, &HomeController::_openLoginForSync);
    connect(&m_reminder, &BackupReminder::signInRequested, this, &HomeController::_openLoginForSync);
    // A QCoro task runs at once up to its first suspension, so the local vault is read before the
    // constructor returns. Signals emitted in that part reach only the connections made above,
    // which is why they come first.
    _loadData();
}

HomeController::~HomeController() = default;

void HomeController::pageShown()
{
    m_clockWarning.refresh();
    // The page above may have changed the photo or read entries, whoever opened it;
    // while the first load still runs it brings both anyway.
    if (!cloudLoading())
        QCoro::connect(m_header.reloadFlow(), this, [] {});
    try {
        reloadAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Home: reloading the vault failed:")
                                   << QString::fromUtf8(error.what());
    }
    refreshCodes();
}

// --- sync seams -------------------------------------------------------------

bool HomeController::isLoggedIn() const
{
    return m_account.api.isLoggedIn();
}

bool HomeController::isSyncEnabled() const
{
    return m_account.vault.isSyncEnabled();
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
    // The callback is tied to this object's lifetime, but the coroutine itself is not.
    QCoro::connect(openLoginFlow(returnToCaller), this, [](const QVariant &) {});
}

void HomeController::_openLoginForSync()
{
    QCoro::connect(openLoginForSyncFlow(), this, [] {});
}

QCoro::Task<> HomeController::openLoginForSyncFlow()
{
    // Tested after each wait below, since the screen can be gone by the time the login page closes
    // or the service answers.
    QPointer<HomeController> self(this);
    m_ctx.messenger.hideCurrent();
    co_await openLoginFlow(true);
    if (!self)
        co_return;
    // Signing in may have brought another vault box.
    try {
        reloadAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Home: reloading the vault failed:")
                                   << QString::fromUtf8(error.what());
    }
    co_await m_header.loadProfileFlow();
    if (!self)
        co_return;
    co_await m_header.loadUnreadCountFlow();
    if (!self)
        co_return;
    refreshCodes();
}

// --- state --------------------------------------------------------------------

bool HomeController::showEmptyState() const
{
    // rowCount counts the rows left by the search, so this is also true when a search finds
    // nothing. With 5 accounts and no match, both this and searchHasNoHits are true; with no
    // accounts, only this is.
    return !m_loading && !m_loadError && m_model.rowCount() == 0;
}

QString HomeController::hideAllLabel() const
{
    return m_allHidden ? QStringLiteral("Show codes") : QStringLiteral("Hide codes");
}

void HomeController::setSearchText(const QString &text)
{
    // The text is kept in lower case, so going from "Mail" to "mail" changes nothing and emits
    // nothing, and searchText() returns "mail" for both.
    const QString lower = text.toLower();
    if (lower == m_searchText)
        return;
    m_searchText = lower;
    m_model.setFilter(m_searchText);
    Q_EMIT searchTextChanged();
    notifyListState();
}

void HomeController::copyMatch(int row)
{
    if (m_model.rowCount() == 0)
        return;
    // With 3 rows, both -1 and 3 become row 0, so a selection left over from a longer list still
    // copies the top match.
    if (row < 0 || row >= m_model.rowCount())
        row = 0;
    m_actions.copyCode(m_model.data(m_model.index(row), AccountListModel::IdRole).toString());
}

void HomeController::setLoading(bool loading, std::optional<QString> error)
{
    // Loading and error share one signal, so both are compared before it is emitted.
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
    // The last count starts at -1, so the first call signals even for an empty vault.
    // searchHasNoHits is computed from these two values, so comparing them covers all three
    // properties that listStateChanged announces.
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
    // The unread count loads beside the vault (it needs neither the box nor the merge).
    QCoro::Task<> unread = m_header.loadUnreadCountFlow();
    bool loggedIn = false;
    bool failed = false;
    // The local vault first: its codes show at once, however slow the service is.
    try {
        loggedIn = isLoggedIn();
        // Moving older accounts in writes the vault; read only, the codes still show.
        if (m_services.vault.readOnlyReason().isEmpty())
            m_account.vault.migrateLegacyLocalAccounts();
        reloadAccounts();
        refreshCodes();
        // Starts the ticking; from here the timer's own handler arms it again.
        armRefresh();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Home: loading the vault failed:")
                                   << QString::fromUtf8(error.what());
        failed = true;
    }
    if (failed) {
        // The timer may still be running from an earlier load that worked.
        m_refreshTimer.stop();
        setLoading(false, loadErrorText);
        co_return;
    }
    // Loading ends before the account service is awaited, so a slow service holds back only
    // cloudLoading.
    setLoading(false, std::nullopt);
    co_await loadFromCloudFlow(loggedIn, std::move(unread));
}

QCoro::Task<> HomeController::loadFromCloudFlow(bool loggedIn, QCoro::Task<> unread)
{
    QPointer<HomeController> self(this);
    // Loads can overlap after a retry: the count goes 0, 1, 2, 1, 0 and cloudLoadingChanged is
    // emitted only on reaching 1 from 0 and on returning to 0.
    ++m_cloudLoads;
    if (m_cloudLoads == 1)
        Q_EMIT cloudLoadingChanged();
    try {
        co_await m_header.loadProfileFlow();
        if (!self)
            co_return;
        // loggedIn is the answer from the start of the load, while the sync setting and the
        // read-only state are asked now, after the wait for the profile. Merging writes to the
        // vault, so a read-only one skips it.
        if (loggedIn && isSyncEnabled() && m_services.vault.readOnlyReason().isEmpty()) {
            // Merging keeps every local record and adds the cloud's.
            co_await m_account.vault.downloadAndMergeAccounts();
            if (!self)
                co_return;
            reloadAccounts();
            refreshCodes();
        }
        // This task was started before the vault was read; awaiting it last keeps cloudLoading
        // true until the count has arrived too.
        co_await unread;
    } catch (const std::exception &error) {
        // The local codes stay on screen: they are right, only the cloud's are missing.
        qCWarning(lcApp).noquote() << QStringLiteral("Home: loading from the account service failed:")
                                   << QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Reached after a caught failure as well, so a failed load still lowers the count.
    if (--m_cloudLoads == 0)
        Q_EMIT cloudLoadingChanged();
    m_reminder.showIfNeeded();
    // After the reminder: what cannot be done matters more than a backup hint.
    showReadOnlyNotice();
}

void HomeController::showReadOnlyNotice()
{
    const QString reason = m_services.vault.readOnlyReason();
    // The flag keeps a retry, which ends here again, from repeating the notice.
    if (reason.isEmpty() || m_readOnlyNoticeShown)
        return;
    m_readOnlyNoticeShown = true;
    Message notice = Message::warning(
        QStringLiteral("The data folder cannot be written (%1). Your codes show and export works, but adding, editing "
                       "and deleting accounts and sync downloads are off until it can be written again.")
            .arg(reason));
    notice.durationMs = 12000;
    notice.topic = readOnlyTopic;
    m_ctx.messenger.show(std::move(notice));
}

void HomeController::reloadAccounts()
{
    VaultRepository &vault = m_services.vault;
    // If this read throws, setAccounts is not reached and the model keeps the rows it had; callers
    // catch the exception.
    QList<OTPAccount> accounts = vault.accountsNewestFirst();
    // Box names are kept in lower case.
    qCInfo(lcApp).noquote()
        << QStringLiteral("User box: %1 has %2 accounts").arg(vault.vaultBoxName().toLower()).arg(accounts.size());
    m_model.setAccounts(std::move(accounts));
}

void HomeController::refreshCodes()
{
    m_model.tick();
}

void HomeController::armRefresh()
{
    // Fire just after the next whole second, so the countdown steps with the clock.
    const qint64 intoSecond = m_ctx.clock.nowMs() % 1000;
    // At 12,345 ms the clock is 345 ms into its second, so the wait is 655 ms; exactly on a second
    // it is 1000. The remainder of a negative time is negative in C++: -200 becomes 800 and the
    // wait 200. The result lies between 1 and 1000, so the timer cannot spin on a zero delay.
    m_refreshTimer.start(int(1000 - (intoSecond < 0 ? intoSecond + 1000 : intoSecond)));
}

void HomeController::retry()
{
    // Passing through the loading state also clears the old error; without it, a second failure
    // with the same text would equal the current state and setLoading would signal nothing.
    setLoading(true, std::nullopt);
    _loadData();
}

// --- header actions -------------------------------------------------------------

void HomeController::toggleAllHidden()
{
    m_allHidden = !m_allHidden;
    m_model.setAllHidden(m_allHidden);
    Q_EMIT allHiddenChanged();
}

void HomeController::addAccount()
{
    QCoro::connect(addAccountFlow(), this, [] {});
}

void HomeController::addAccountFromImage(const QUrl &file)
{
    // Something dropped from elsewhere, such as a web address, has no local path and is ignored.
    if (file.isLocalFile())
        QCoro::connect(addAccountFlow(file.toLocalFile()), this, [] {});
}

void HomeController::addAccountFromLink(const QString &link)
{
    if (m_addPage) {
        m_addPage->offerLink(link);
        return;
    }
    QCoro::connect(addAccountPageFlow(m_pages.addAccountFromLink(link)), this, [] {});
}

QCoro::Task<> HomeController::addAccountFlow(QString imagePath)
{
    QObject *page = imagePath.isEmpty() ? m_pages.addAccount() : m_pages.addAccountFromImage(imagePath);
    co_await addAccountPageFlow(page);
}

QCoro::Task<> HomeController::addAccountPageFlow(QObject *page)
{
    QPointer<HomeController> self(this);
    const Ui::Route route = Ui::Route::AddAccount;
    // Null when the page is of another type; links are then not forwarded to it. The local pointer
    // outlasts the clearing of m_addPage below and turns null if the page is destroyed.
    QPointer<AddAccountController> addPage = qobject_cast<AddAccountController *>(page);
    // Set before the push, so that a link arriving while the page is open goes to it and does not
    // open a second one.
    m_addPage = addPage;
    const QVariant result = co_await m_ctx.navigator.push(route, page);
    if (!self)
        co_return;
    // Must come before the waiting link is handled: addAccountFromLink would otherwise offer the
    // link to the page that has just closed.
    m_addPage.clear();
    // A link handed over while the page was busy closing opens the next page.
    if (const QString waiting = addPage ? addPage->takeWaitingLink() : QString(); !waiting.isEmpty())
        addAccountFromLink(waiting);
    // Only a real boolean true means an account was added; an empty variant or a non-empty string
    // ends here, even if it could be converted.
    if (result.typeId() != QMetaType::Bool || !result.toBool())
        co_return;
    try {
        reloadAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Home: reloading the vault failed:") << QString::fromUtf8(error.what());
    }
    refreshCodes();
    // Not awaited, so the success message does not depend on how fast the account service answers.
    QCoro::connect(m_header.loadUnreadCountFlow(), this, [] {});
    // Comes before the success message because the reminder replaces the bar showing; in the other
    // order it would push the success out.
    m_reminder.showIfNeeded();
    Message added{Message::Kind::Success, QStringLiteral("Success. Account added.")};
    added.durationMs = 4000;
    added.replaceCurrent = false;
    added.showIcon = false;
    m_ctx.messenger.show(std::move(added));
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
    // Set before the first wait, and the task starts at once, so a second syncNow already finds it
    // true.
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
    // A missing error becomes an empty string, which selects the general texts below. An exception
    // is reported as an error, a plain false as a warning.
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
    // Awaited here, so the success message appears only once the header's count has been fetched
    // again.
    co_await m_header.loadUnreadCountFlow();
    if (!self)
        co_return;
    m_ctx.messenger.show(Message::success(QStringLiteral("Sync completed!")));
}
