/*
 * Shows one notification from the copy it was given, then swaps in the fetched one. The getters
 * read m_item directly, so a single stateChanged after the fetch refreshes them all.
 */
#include "screens/notifications/notificationdetailcontroller.h"

#include "account/notificationclient.h"
#include "platform/navigator.h"
#include "screens/notifications/notificationformat.h"

#include <QPointer>

NotificationDetailController::NotificationDetailController(const UiContext &ctx, NotificationClient &notifications,
                                                           AppNotificationItem item, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_notifications(notifications)
    , m_item(std::move(item))
{
    // Runs last in construction because the task starts at once and reads m_item.
    QCoro::connect(_load(), this, [] {});
}

QString NotificationDetailController::createdText() const
{
    return NotificationFormat::dateAndTime(m_item.createdAt);
}

QString NotificationDetailController::body() const
{
    return m_item.details.isEmpty() ? m_item.message : m_item.details;
}

QString NotificationDetailController::icon() const
{
    return NotificationFormat::iconFor(m_item.notificationType);
}

void NotificationDetailController::close()
{
    m_ctx.navigator.pop();
}

QCoro::Task<> NotificationDetailController::_load()
{
    // The controller can be destroyed during the await, so no member may be touched before this
    // pointer is checked.
    QPointer<NotificationDetailController> self(this);
    const QString id = m_item.id;
    std::optional<AppNotificationItem> fresh = co_await m_notifications.getNotificationDetail(id);
    if (!self)
        co_return;   // the page was closed meanwhile
    if (fresh) {
        m_item = std::move(*fresh);
        m_errorText.reset();
    } else {
        // Without a client error the text is empty, and m_item stays as it was.
        m_errorText = m_notifications.lastError().value_or(QString());
    }
    m_loading = false;
    Q_EMIT stateChanged();
}
