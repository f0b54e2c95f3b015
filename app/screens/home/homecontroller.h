#pragma once

#include "platform/uicontext.h"
#include "models/otpaccount.h"
#include "screens/home/accountlistmodel.h"
#include "screens/home/homepages.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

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
};

class AccountApiClient;
class AuthClient;
class NotificationClient;
class ProfileClient;
class VaultSync;

// The vault screen: loads the current user's accounts, keeps their codes running
// and carries out the card and header actions.
// Not final: Qt 6.4's QML registration derives from every registered type.
class HomeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the app with its services")
    Q_DISABLE_COPY_MOVE(HomeController)
    Q_PROPERTY(AccountListModel *model READ model CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadingChanged)
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY listStateChanged)
    Q_PROPERTY(int accountCount READ accountCount NOTIFY listStateChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool allHidden READ allHidden NOTIFY allHiddenChanged)
    Q_PROPERTY(QString hideAllLabel READ hideAllLabel NOTIFY allHiddenChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY sessionChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY sessionChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(QString unreadBadge READ unreadBadge NOTIFY unreadCountChanged)
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY sessionChanged)
    Q_PROPERTY(bool reminderVisible READ reminderVisible NOTIFY reminderChanged)
    Q_PROPERTY(QString reminderText READ reminderText CONSTANT)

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
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QString loadError() const { return m_loadError.value_or(QString()); }
    [[nodiscard]] bool showEmptyState() const;
    // Every record of the vault box, whatever the search shows.
    [[nodiscard]] int accountCount() const { return int(m_model.accounts().size()); }
    [[nodiscard]] QString searchText() const { return m_searchText; }
    [[nodiscard]] bool allHidden() const { return m_allHidden; }
    [[nodiscard]] QString hideAllLabel() const;
    [[nodiscard]] bool signedIn() const;
    [[nodiscard]] QString displayName() const;
    [[nodiscard]] bool syncing() const { return m_syncing; }
    [[nodiscard]] int unreadCount() const { return m_unreadCount; }
    // "" for none, the count up to 99, "99+" from 100.
    [[nodiscard]] QString unreadBadge() const { return unreadBadgeFor(m_unreadCount); }
    [[nodiscard]] static QString unreadBadgeFor(int count);
    // The profile photo's address, empty while no photo path is known.
    [[nodiscard]] QString photoUrl() const;
    // The service origin + "/media/" + the path without its first "/media/".
    [[nodiscard]] static QString photoUrlFor(const QUrl &apiBase, const QString &photoPath);

    [[nodiscard]] bool reminderVisible() const { return m_reminderVisible; }
    [[nodiscard]] static QString reminderText();

    void setSearchText(const QString &text);

    // Intents of the view.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void copyCode(const QString &id);
    Q_INVOKABLE void toggleHidden(const QString &id);
    Q_INVOKABLE void toggleAllHidden();
    Q_INVOKABLE void editTitle(const QString &id);
    Q_INVOKABLE void showQr(const QString &id);
    Q_INVOKABLE void deleteAccount(const QString &id);
    Q_INVOKABLE void addAccount();
    Q_INVOKABLE void openAvatar();
    Q_INVOKABLE void signInToSync();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void openNotifications();
    Q_INVOKABLE void openSettings();
    // The backup reminder's "Sign in" button.
    Q_INVOKABLE void reminderSignIn();

    // Shows the offline backup reminder at most once a day while an offline vault
    // holds accounts; run after every load and after an account was added.
    void _showOfflineBackupReminderIfNeeded();

    // The flows behind the intents; tests await them.
    QCoro::Task<> editTitleFlow(QString id);
    QCoro::Task<> showQrFlow(QString id);
    QCoro::Task<> deleteFlow(QString id);
    QCoro::Task<> addAccountFlow();
    QCoro::Task<> loadDataFlow();
    QCoro::Task<> syncNowFlow();
    QCoro::Task<> openLoginForSyncFlow();
    QCoro::Task<> loadProfileFlow();
    QCoro::Task<> loadUnreadCountFlow();

    // Recomputes every code and the seconds left now; the timer does this each second.
    void refreshCodes();

    // The permanent-deletion dialog's rule: the typed text, in upper case, is DELETE.
    [[nodiscard]] static bool isDeleteConfirmation(const QString &typed);
    // The relative date shown on a card.
    [[nodiscard]] static QString relativeDate(const QDateTime &createdAt, qint64 nowMs)
    {
        return AccountListModel::relativeDate(createdAt, nowMs);
    }

Q_SIGNALS:
    void loadingChanged();
    void listStateChanged();
    void searchTextChanged();
    void allHiddenChanged();
    void sessionChanged();
    void syncingChanged();
    void unreadCountChanged();
    void reminderChanged();

private:
    // Where the sync service plugs in: signed in to the account service, and the
    // sync preference. Until then the vault is offline and sync is off.
    [[nodiscard]] bool isLoggedIn() const;
    [[nodiscard]] bool isSyncEnabled() const;
    // Removes one account from this device only.
    void deleteAccountLocalOnly(const QString &id);
    // Removes one account from every device and the cloud; false when that failed.
    [[nodiscard]] QCoro::Task<bool> deleteAccountEverywhere(QString id);
    // The login screen; `returnToCaller` brings the user back here afterwards.
    void openLogin(bool returnToCaller);
    void _openLoginForSync();
    // Pushes the login page and waits for it to close.
    QCoro::Task<QVariant> openLoginFlow(bool returnToCaller);
    void setUnreadCount(int count);
    void setReminderVisible(bool visible);

    void _loadData();
    // The vault box's records, newest first.
    void reloadAccounts();
    void armRefresh();
    void setLoading(bool loading, std::optional<QString> error);
    void notifyListState();

    UiContext m_ctx;
    HomeServices m_services;
    AccountClients m_account;
    HomePages &m_pages;
    AccountListModel m_model;
    QTimer m_refreshTimer;
    QTimer m_reminderTimer;
    bool m_reminderVisible = false;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    QString m_searchText;
    bool m_allHidden = false;
    bool m_syncing = false;
    int m_unreadCount = 0;
    bool m_syncEnabled = false;
    std::optional<QString> m_displayName;
    std::optional<QString> m_photoPath;
    // Shared with a running profile fetch, which must outlive the screen.
    std::shared_ptr<ProfileClient> m_profile;
    int m_lastCount = -1;
    bool m_lastEmpty = false;
};
