/*
 * Feeds the home header from three sources: the live auth state, the signed-in user's profile and
 * the notification list. The loads are coroutines that collect their results in locals and update
 * what the view shows only at the end, after a QPointer has shown that the header outlived the
 * wait. Page-opening actions go through openPageFlow, which waits for the page to close and then
 * runs the load that fits it.
 */
#include "screens/home/homeheader.h"

#include "providers/authprovider.h"
#include "services/currentuser.h"
#include "account/accountapiclient.h"
#include "account/notificationclient.h"
#include "account/profileclient.h"
#include "account/profilerecord.h"
#include "platform/navigator.h"
#include "screens/home/homepages.h"

#include <QPointer>
#include <algorithm>

HomeHeader::HomeHeader(const UiContext &ctx, CurrentUser &currentUser, AccountApiClient &api,
                       NotificationClient &notifications, HomePages &pages, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_currentUser(currentUser)
    , m_api(api)
    , m_notifications(notifications)
    , m_pages(pages)
    , m_profile(std::make_shared<ProfileClient>(api))
{
    // Only forwards the signal: signedIn reads auth live, while name and photo stay as the last
    // loadProfileFlow left them.
    connect(&m_ctx.auth, &AuthProvider::changed, this, &HomeHeader::sessionChanged);
}

HomeHeader::~HomeHeader() = default;

bool HomeHeader::signedIn() const
{
    return m_ctx.auth.isSignedIn();
}

QString HomeHeader::displayName() const
{
    // The fallback shows only until the first profile load finishes, since both branches there set
    // a name.
    return m_displayName.value_or(QStringLiteral("Two-Factor Security"));
}

QString HomeHeader::unreadBadgeFor(int count)
{
    if (count <= 0)
        return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString HomeHeader::photoUrl() const
{
    return m_photoPath ? ProfileRecord::photoUrl(m_api.http().baseUrl(), *m_photoPath) : QString();
}

QCoro::Task<> HomeHeader::loadProfileFlow()
{
    QPointer<HomeHeader> self(this);
    std::optional<QString> name;
    std::optional<QString> photo;
    if (m_ctx.auth.isSignedIn() && m_api.isLoggedIn()) {
        const std::optional<QString> user = m_currentUser.signedInName();
        name = user.value_or(QStringLiteral("Signed in"));
        if (user && !user->isEmpty()) {
            // This copy lives in the coroutine frame, so destroying the header during the request
            // does not destroy the client.
            const std::shared_ptr<ProfileClient> profiles = m_profile;
            const std::optional<nlohmann::ordered_json> profile = co_await profiles->getProfile();
            if (!self)
                co_return;
            if (profile)
                photo = ProfileRecord::photoPath(*profile);
        }
    } else {
        name = QStringLiteral("Offline vault");
    }
    // Both values change before the one signal, so the view never pairs a new name with an old
    // photo. Without a profile, the earlier photo is cleared.
    m_displayName = std::move(name);
    m_photoPath = std::move(photo);
    Q_EMIT sessionChanged();
}

QCoro::Task<> HomeHeader::loadUnreadCountFlow()
{
    QPointer<HomeHeader> self(this);
    // Loads can overlap (start, a page's return); only the latest one's answer counts.
    const quint64 load = ++m_unreadLoads;
    int unread = 0;
    if (m_api.isLoggedIn()) {
        const QList<AppNotificationItem> items = co_await m_notifications.getNotifications();
        // If load 2 starts while load 1 waits, m_unreadLoads is 2, so load 1 resumes, finds 1 != 2
        // and leaves the count alone. The pointer is tested first because the counter is a member.
        if (!self || load != m_unreadLoads)
            co_return;
        unread = int(std::count_if(items.cbegin(), items.cend(), [](const AppNotificationItem &item) { return !item.isRead; }));
    }
    setUnreadCount(unread);
}

QCoro::Task<> HomeHeader::reloadFlow()
{
    QPointer<HomeHeader> self(this);
    co_await loadProfileFlow();
    if (!self)
        co_return;
    co_await loadUnreadCountFlow();
}

void HomeHeader::setUnreadCount(int count)
{
    if (count == m_unreadCount)
        return;
    m_unreadCount = count;
    Q_EMIT unreadCountChanged();
}

void HomeHeader::openAvatar()
{
    if (!m_ctx.auth.isSignedIn()) {
        Q_EMIT loginRequested();
        return;
    }
    // A new photo shows here once the profile page closes.
    QCoro::connect(openPageFlow(Ui::Route::Profile, m_pages.profile(), &HomeHeader::loadProfileFlow), this, [] {});
}

void HomeHeader::signInToSync()
{
    Q_EMIT syncSignInRequested();
}

void HomeHeader::openNotifications()
{
    if (!m_ctx.auth.isSignedIn()) {
        Q_EMIT loginRequested();
        return;
    }
    QCoro::connect(openPageFlow(Ui::Route::Notifications, m_pages.notifications(), &HomeHeader::loadUnreadCountFlow),
                   this, [] {});
}

void HomeHeader::openSettings()
{
    // Unlike the avatar and notifications, settings open without a sign-in.
    QCoro::connect(openPageFlow(Ui::Route::Settings, m_pages.settings(), &HomeHeader::reloadFlow), this,
                   [] {});
}

// The reload comes as a member pointer because a QCoro task starts when called; passing a task
// would load before the page opened.
QCoro::Task<> HomeHeader::openPageFlow(Ui::Route route, QObject *controller, QCoro::Task<> (HomeHeader::*reload)())
{
    QPointer<HomeHeader> self(this);
    const QVariant closed = co_await m_ctx.navigator.push(route, controller);
    Q_UNUSED(closed);
    if (!self)
        co_return;
    co_await (this->*reload)();
}
