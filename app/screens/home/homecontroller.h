#pragma once

#include "platform/uicontext.h"
#include "models/otpaccount.h"
#include "screens/home/accountactions.h"
#include "screens/home/accountlistmodel.h"
#include "screens/home/backupreminder.h"
#include "screens/home/backupwarning.h"
#include "screens/home/clockwarning.h"
#include "screens/home/homeheader.h"
#include "screens/home/homepages.h"
#include "screens/addaccount/addaccountcontroller.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class BackupService;
class ClockSyncSource;
class CurrentUser;
class OTPService;
class PreferenceStore;
class VaultRepository;

// The core services the vault screen uses.
struct HomeServices
{
    VaultRepository &vault;
    CurrentUser &currentUser;
    OTPService &otp;
    PreferenceStore &preferences;
    // Whether the clock is synchronised; absent: no clock warning.
    ClockSyncSource *clockSync = nullptr;
    // Automatic backups; absent: no backup warning.
    BackupService *backups = nullptr;
};

class AccountApiClient;
class AuthClient;
class NotificationClient;
class VaultSync;

// The vault screen: loads the current user's accounts, keeps their codes running,
// searches and syncs them; the header band, the backup reminder and the card
// actions are parts it owns.
// Not final: Qt 6.4's QML registration derives from every registered type.
class HomeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the app with its services")
    Q_DISABLE_COPY_MOVE(HomeController)
    Q_PROPERTY(AccountListModel *model READ model CONSTANT)
    Q_PROPERTY(HomeHeader *header READ header CONSTANT)
    Q_PROPERTY(BackupReminder *reminder READ reminder CONSTANT)
    Q_PROPERTY(AccountActions *actions READ actions CONSTANT)
    Q_PROPERTY(ClockWarning *clockWarning READ clockWarning CONSTANT)
    Q_PROPERTY(BackupWarning *backupWarning READ backupWarning CONSTANT)
    // The local vault is being read; its codes show as soon as it is done.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // After that: the profile, the cloud copy and the unread count are being fetched.
    Q_PROPERTY(bool cloudLoading READ cloudLoading NOTIFY cloudLoadingChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadingChanged)
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY listStateChanged)
    // The vault has accounts but the search shows none.
    Q_PROPERTY(bool searchHasNoHits READ searchHasNoHits NOTIFY listStateChanged)
    Q_PROPERTY(int accountCount READ accountCount NOTIFY listStateChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool allHidden READ allHidden NOTIFY allHiddenChanged)
    Q_PROPERTY(QString hideAllLabel READ hideAllLabel NOTIFY allHiddenChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)

public:
    // The account clients the screen uses; all outlive it.
    struct AccountClients
    {
        AccountApiClient &api;
        AuthClient &auth;
        VaultSync &vault;
        NotificationClient &notifications;
    };

    // `pages` builds the controllers of the pages this screen opens; it outlives the screen.
    HomeController(const UiContext &ctx, HomeServices services, AccountClients account, HomePages &pages,
                   QObject *parent = nullptr);
    ~HomeController() override;

    [[nodiscard]] AccountListModel *model() { return &m_model; }
    [[nodiscard]] HomeHeader *header() { return &m_header; }
    [[nodiscard]] BackupReminder *reminder() { return &m_reminder; }
    [[nodiscard]] AccountActions *actions() { return &m_actions; }
    [[nodiscard]] ClockWarning *clockWarning() { return &m_clockWarning; }
    [[nodiscard]] BackupWarning *backupWarning() { return &m_backupWarning; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool cloudLoading() const { return m_cloudLoads > 0; }
    [[nodiscard]] QString loadError() const { return m_loadError.value_or(QString()); }
    [[nodiscard]] bool showEmptyState() const;
    [[nodiscard]] bool searchHasNoHits() const { return showEmptyState() && accountCount() > 0; }
    // Every record of the vault box, whatever the search shows.
    [[nodiscard]] int accountCount() const { return int(m_model.accounts().size()); }
    [[nodiscard]] QString searchText() const { return m_searchText; }
    [[nodiscard]] bool allHidden() const { return m_allHidden; }
    [[nodiscard]] QString hideAllLabel() const;
    [[nodiscard]] bool syncing() const { return m_syncing; }

    void setSearchText(const QString &text);

    // Intents of the view.
    Q_INVOKABLE void retry();
    // The page is on top again: the page above it may have changed the vault
    // (an import, clearing all data), the photo or what is unread, also when that
    // page was opened by an earlier home, before a sign-in replaced it.
    Q_INVOKABLE void pageShown();
    Q_INVOKABLE void toggleAllHidden();
    Q_INVOKABLE void addAccount();
    // An image file dropped on the page: the add page opens and reads its QR codes.
    Q_INVOKABLE void addAccountFromImage(const QUrl &file);
    // The desktop opened the app with an otpauth link: the add page, filled from it.
    // One add page at a time: while one is open, the link goes to it.
    void addAccountFromLink(const QString &link);
    Q_INVOKABLE void syncNow();
    // Enter or Ctrl+C: copies the code of the account at `row` of the list shown, or
    // of the first one (the top match of a search) when no row is selected (-1).
    Q_INVOKABLE void copyMatch(int row);

    // The flows behind the intents; tests await them.
    QCoro::Task<> addAccountFlow(QString imagePath = {});
    // The add page `page` (built by the pages seam) until it closes.
    QCoro::Task<> addAccountPageFlow(QObject *page);
    QCoro::Task<> loadDataFlow();
    QCoro::Task<> syncNowFlow();
    QCoro::Task<> openLoginForSyncFlow();

    // Moves the countdowns to now and has the cards shown re-read codes whose step
    // turned; the timer does this each second. Codes are made when read.
    void refreshCodes();

Q_SIGNALS:
    void loadingChanged();
    void cloudLoadingChanged();
    void listStateChanged();
    void searchTextChanged();
    void allHiddenChanged();
    void syncingChanged();

private:
    // Where the sync service plugs in: signed in to the account service, and the
    // sync preference. Until then the vault is offline and sync is off.
    [[nodiscard]] bool isLoggedIn() const;
    [[nodiscard]] bool isSyncEnabled() const;
    // The login screen; `returnToCaller` brings the user back here afterwards.
    void openLogin(bool returnToCaller);
    void _openLoginForSync();
    // Pushes the login page and waits for it to close.
    QCoro::Task<QVariant> openLoginFlow(bool returnToCaller);

    void _loadData();
    // The vault box's records, newest first.
    // Once per screen, when the vault opened read only: why, and what cannot be done.
    void showReadOnlyNotice();
    void reloadAccounts();
    void armRefresh();
    void setLoading(bool loading, std::optional<QString> error);
    // The part of a load that waits for the account service, which may be slow.
    QCoro::Task<> loadFromCloudFlow(bool loggedIn, QCoro::Task<> unread);
    void notifyListState();

    UiContext m_ctx;
    bool m_readOnlyNoticeShown = false;
    HomeServices m_services;
    AccountClients m_account;
    HomePages &m_pages;
    AccountListModel m_model;
    HomeHeader m_header;
    BackupReminder m_reminder;
    AccountActions m_actions;
    ClockWarning m_clockWarning;
    BackupWarning m_backupWarning;
    QTimer m_refreshTimer;
    bool m_loading = true;
    int m_cloudLoads = 0;   // a retry may start one while another still runs
    std::optional<QString> m_loadError;
    QString m_searchText;
    bool m_allHidden = false;
    bool m_syncing = false;
    int m_lastCount = -1;
    bool m_lastEmpty = false;
    // The add page while it is open.
    QPointer<AddAccountController> m_addPage;
};
