/*
 * Runs the notification list: loading, marking all as read, clearing, and opening one entry. Each
 * invokable action starts a coroutine that awaits the client, checks that the page still exists,
 * then updates the state and emits stateChanged. Marking and clearing report their result in a
 * message and reload on success, so the list comes from the service rather than from local edits.
 */
#include "screens/notifications/notificationscontroller.h"

#include "account/notificationclient.h"
#include "platform/clock.h"
#include "platform/dialoghost.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "screens/notifications/clearnotificationsrequest.h"
#include "screens/notifications/notificationdetailcontroller.h"
#include "screens/notifications/notificationformat.h"

#include <QPointer>

namespace {

constexpr int messageDurationMs = 4000;

Message floating(Message message)
{
    message.durationMs = messageDurationMs;
    return message;
}

// "notification" or "notifications" after a count.
QString notificationsWord(int count)
{
    return count == 1 ? QStringLiteral("notification") : QStringLiteral("notifications");
}

} // namespace

NotificationsController::NotificationsController(const UiContext &ctx, NotificationClient &notifications,
                                                 QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_notifications(notifications)
{
    reload();
}

QVariantList NotificationsController::items() const
{
    // Rows are rebuilt on each read against the current clock, so "Today" is relative to the
    // moment of reading.
    return NotificationFormat::rows(m_items, m_ctx.clock.now());
}

int NotificationsController::unreadCount() const
{
    int count = 0;
    for (const AppNotificationItem &item : m_items) {
        if (!item.isRead)
            ++count;
    }
    return count;
}

QString NotificationsController::emptyText()
{
    return QStringLiteral("Recent sign-ins, password changes, recovery-code activity, and account additions will "
                          "appear here.");
}

// An error that is set but empty also yields the fallback, so the message is not blank.
QString NotificationsController::errorOr(const QString &fallback) const
{
    const std::optional<QString> &error = m_notifications.lastError();
    return error && !error->isEmpty() ? *error : fallback;
}

// ---- Actions ----

void NotificationsController::reload()
{
    QCoro::connect(_loadNotifications(), this, [] {});
}

void NotificationsController::markAllRead()
{
    QCoro::connect(_markAllRead(), this, [] {});
}

void NotificationsController::clearNotifications()
{
    QCoro::connect(_showClearNotificationsDialog(), this, [] {});
}

void NotificationsController::openNotification(const QString &notificationId)
{
    // The first entry with the id is opened; an id no longer in the list does nothing.
    for (const AppNotificationItem &item : std::as_const(m_items)) {
        if (item.id == notificationId) {
            QCoro::connect(_openNotification(item), this, [] {});
            return;
        }
    }
}

void NotificationsController::close()
{
    m_ctx.navigator.pop();
}

// ---- Flows ----

QCoro::Task<> NotificationsController::_loadNotifications()
{
    QPointer<NotificationsController> self(this);
    // Each load takes the next number. If load 1 is still waiting when load 2 starts, the counter
    // is 2 and answer 1 no longer matches.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    m_errorText.reset();
    Q_EMIT stateChanged();

    QList<AppNotificationItem> items = co_await m_notifications.getNotifications();
    // The self test must come first, since the counter is a member. A superseded load leaves
    // m_loading set because the newer one will clear it.
    if (!self || generation != m_loadGeneration)
        co_return;   // the page was closed, or a newer load answers instead
    m_items = std::move(items);
    // The client's error is taken only for an empty result; a filled list is shown without one.
    if (m_items.isEmpty())
        m_errorText = m_notifications.lastError();
    m_loading = false;
    Q_EMIT stateChanged();
}

QCoro::Task<> NotificationsController::_markAllRead()
{
    QPointer<NotificationsController> self(this);
    // Stops a second request while one is running, and a request with nothing unread among the
    // loaded entries.
    if (m_marking || unreadCount() == 0)
        co_return;
    m_marking = true;
    Q_EMIT stateChanged();
    const std::optional<int> count = co_await m_notifications.markAllNotificationsRead();
    if (!self)
        co_return;
    // The flag drops before the message and reload, so marking covers only the request itself.
    m_marking = false;
    Q_EMIT stateChanged();
    // No value means failure, whereas a count of 0 is a success and reads "Marked 0 notifications
    // as read."
    if (!count) {
        m_ctx.messenger.show(
            floating(Message::error(errorOr(QStringLiteral("Could not mark notifications as read.")))));
        co_return;
    }
    m_ctx.messenger.show(floating(Message::success(
        QStringLiteral("Marked %1 %2 as read.").arg(QString::number(*count), notificationsWord(*count)))));
    co_await _loadNotifications();
}

QCoro::Task<> NotificationsController::_showClearNotificationsDialog()
{
    QPointer<NotificationsController> self(this);
    if (m_clearing || m_items.isEmpty())
        co_return;
    ClearNotificationsRequest request;
    const QVariant answer = co_await m_ctx.dialogs.show(std::move(request));
    // m_clearing is set only after an answer, so another call could have begun clearing while this
    // dialog was open.
    if (!self || m_clearing)
        co_return;
    const std::optional<ClearChoice> choice = ClearChoice::fromAnswer(answer);
    if (!choice)
        co_return;

    m_clearing = true;
    Q_EMIT stateChanged();
    // An unset olderThanDays passes on "Any age".
    const std::optional<int> count =
        co_await m_notifications.clearNotifications(choice->keepUnread, choice->type, choice->olderThanDays);
    if (!self)
        co_return;
    m_clearing = false;
    Q_EMIT stateChanged();
    if (!count) {
        m_ctx.messenger.show(floating(Message::error(errorOr(QStringLiteral("Could not clear notifications.")))));
        co_return;
    }
    // A count of 1 gives "Cleared 1 notification.", and 3 gives "Cleared 3 notifications."
    m_ctx.messenger.show(floating(Message::success(
        QStringLiteral("Cleared %1 %2.").arg(QString::number(*count), notificationsWord(*count)))));
    co_await _loadNotifications();
}

// Takes the entry by value, so moving it into the detail page leaves the one in m_items intact.
QCoro::Task<> NotificationsController::_openNotification(AppNotificationItem item)
{
    QPointer<NotificationsController> self(this);
    // The navigator takes the detail page's controller.
    QObject *detail = new NotificationDetailController(m_ctx, m_notifications, std::move(item));
    const Ui::Route route = Ui::Route::NotificationDetail;
    (void)co_await m_ctx.navigator.push(route, detail);
    if (!self)
        co_return;
    // Runs once the push has completed, to pick up changes made while the page was open.
    co_await _loadNotifications();
}
