#pragma once

#include "platform/routes.h"
#include "platform/uicontext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AccountApiClient;
class CurrentUser;
class HomePages;
class NotificationClient;
class ProfileClient;

// The vault screen's header band: who is signed in, the profile photo, the unread
// notification badge and the header's avatar, notifications and settings actions.
// Not final: Qt 6.4's QML registration derives from every registered type.
class HomeHeader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen")
    Q_DISABLE_COPY_MOVE(HomeHeader)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY sessionChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY sessionChanged)
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY sessionChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(QString unreadBadge READ unreadBadge NOTIFY unreadCountChanged)

public:
    // `pages` builds the settings, profile and notifications pages; it outlives the header.
    HomeHeader(const UiContext &ctx, CurrentUser &currentUser, AccountApiClient &api,
               NotificationClient &notifications, HomePages &pages, QObject *parent = nullptr);
    ~HomeHeader() override;

    [[nodiscard]] bool signedIn() const;
    [[nodiscard]] QString displayName() const;
    [[nodiscard]] int unreadCount() const { return m_unreadCount; }
    // "" for none, the count up to 99, "99+" from 100.
    [[nodiscard]] QString unreadBadge() const { return unreadBadgeFor(m_unreadCount); }
    [[nodiscard]] static QString unreadBadgeFor(int count);
    // The profile photo's address, empty while no photo path is known.
    [[nodiscard]] QString photoUrl() const;

    // Intents of the view.
    Q_INVOKABLE void openAvatar();
    Q_INVOKABLE void signInToSync();
    Q_INVOKABLE void openNotifications();
    Q_INVOKABLE void openSettings();

    // The name and photo shown; "Offline vault" while not signed in.
    QCoro::Task<> loadProfileFlow();
    // Counts the unread notifications; none while not signed in.
    QCoro::Task<> loadUnreadCountFlow();
    // The name, photo and unread count again: after the settings page (its profile
    // page, sign-in and sign-out change them) and whenever the home screen is on
    // top again, also below pages an earlier home opened.
    QCoro::Task<> reloadFlow();
    // Opens the page and, once it closes, runs `reload` (what that page may have changed).
    QCoro::Task<> openPageFlow(Ui::Route route, QObject *controller, QCoro::Task<> (HomeHeader::*reload)());

Q_SIGNALS:
    void sessionChanged();
    void unreadCountChanged();
    // The login page, staying open after sign-in.
    void loginRequested();
    // The login page for sync, returning here after sign-in.
    void syncSignInRequested();

private:
    void setUnreadCount(int count);

    UiContext m_ctx;
    CurrentUser &m_currentUser;
    AccountApiClient &m_api;
    NotificationClient &m_notifications;
    HomePages &m_pages;
    int m_unreadCount = 0;
    quint64 m_unreadLoads = 0;
    std::optional<QString> m_displayName;
    std::optional<QString> m_photoPath;
    // Shared with a running profile fetch, which must outlive the screen.
    std::shared_ptr<ProfileClient> m_profile;
};
