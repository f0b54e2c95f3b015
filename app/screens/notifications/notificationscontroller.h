#pragma once

#include "account/accountrecords.h"
#include "platform/uicontext.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class NotificationClient;

// The notifications list: the account's feed grouped by day, with mark-all-read,
// clearing old entries and the detail page of one entry.
class NotificationsController final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the screen that opens the notifications")
    Q_DISABLE_COPY_MOVE(NotificationsController)

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool marking READ marking NOTIFY stateChanged)
    Q_PROPERTY(bool clearing READ clearing NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // An error text and no items: the error state of the body.
    Q_PROPERTY(bool showError READ showError NOTIFY stateChanged)
    // One map per entry (see NotificationFormat::rows).
    Q_PROPERTY(QVariantList items READ items NOTIFY stateChanged)
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY stateChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY stateChanged)
    Q_PROPERTY(bool showMarkAllRead READ showMarkAllRead NOTIFY stateChanged)
    Q_PROPERTY(bool showClearButton READ showClearButton NOTIFY stateChanged)

    Q_PROPERTY(QString clearTooltip READ clearTooltip CONSTANT)
    Q_PROPERTY(QString markAllReadText READ markAllReadText CONSTANT)
    Q_PROPERTY(QString retryText READ retryText CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    // Starts the first load at once.
    NotificationsController(const UiContext &ctx, NotificationClient &notifications, QObject *parent = nullptr);

    [[nodiscard]] static QString title() { return QStringLiteral("Notifications"); }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool marking() const { return m_marking; }
    [[nodiscard]] bool clearing() const { return m_clearing; }
    [[nodiscard]] QString errorText() const { return m_errorText.value_or(QString()); }
    [[nodiscard]] bool showError() const { return m_errorText.has_value() && m_items.isEmpty(); }
    [[nodiscard]] QVariantList items() const;
    [[nodiscard]] bool hasItems() const { return !m_items.isEmpty(); }
    [[nodiscard]] const QList<AppNotificationItem> &itemList() const { return m_items; }
    [[nodiscard]] int unreadCount() const;
    [[nodiscard]] bool showMarkAllRead() const { return unreadCount() > 0; }
    [[nodiscard]] bool showClearButton() const { return hasItems(); }

    [[nodiscard]] static QString clearTooltip() { return QStringLiteral("Clear notifications"); }
    [[nodiscard]] static QString markAllReadText() { return QStringLiteral("Mark all read"); }
    [[nodiscard]] static QString retryText() { return QStringLiteral("Pull down to try again."); }
    [[nodiscard]] static QString emptyTitle() { return QStringLiteral("No notifications yet"); }
    [[nodiscard]] static QString emptyText();

    // Pull to refresh, the reload button and F5.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void markAllRead();
    Q_INVOKABLE void clearNotifications();
    // Opens the detail page of the entry; the list reloads when it closes.
    Q_INVOKABLE void openNotification(const QString &notificationId);
    Q_INVOKABLE void close();

    // The flows behind the actions; each ends when its request and reload have.
    QCoro::Task<> _loadNotifications();
    QCoro::Task<> _markAllRead();
    QCoro::Task<> _showClearNotificationsDialog();
    QCoro::Task<> _openNotification(AppNotificationItem item);

Q_SIGNALS:
    void stateChanged();

private:
    // The client's error text, or `fallback` when it set none.
    [[nodiscard]] QString errorOr(const QString &fallback) const;

    UiContext m_ctx;
    NotificationClient &m_notifications;
    bool m_loading = true;
    bool m_marking = false;
    bool m_clearing = false;
    std::optional<QString> m_errorText;
    QList<AppNotificationItem> m_items;
    // The latest load wins; older answers are dropped.
    int m_loadGeneration = 0;
};
