#pragma once

#include "account/accountrecords.h"
#include "platform/uicontext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class NotificationClient;

// One notification in full: shows the entry it was given at once, then the copy
// the service holds now; a failed fetch keeps the given entry and says why.
class NotificationDetailController final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the notifications list")
    Q_DISABLE_COPY_MOVE(NotificationDetailController)

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString itemTitle READ itemTitle NOTIFY stateChanged)
    Q_PROPERTY(QString createdText READ createdText NOTIFY stateChanged)
    Q_PROPERTY(QString body READ body NOTIFY stateChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

public:
    // Starts the fetch of the entry at once.
    NotificationDetailController(const UiContext &ctx, NotificationClient &notifications, AppNotificationItem item,
                                 QObject *parent = nullptr);

    [[nodiscard]] static QString title() { return QStringLiteral("Notification"); }
    [[nodiscard]] QString itemTitle() const { return m_item.title; }
    // Local "2025-03-07 14:05".
    [[nodiscard]] QString createdText() const;
    // "details", else "message".
    [[nodiscard]] QString body() const;
    [[nodiscard]] QString icon() const;
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] static QString loadingText() { return QStringLiteral("Loading latest details..."); }
    [[nodiscard]] QString errorText() const { return m_errorText.value_or(QString()); }
    [[nodiscard]] const AppNotificationItem &item() const { return m_item; }

    Q_INVOKABLE void close();

    QCoro::Task<> _load();

Q_SIGNALS:
    void stateChanged();

private:
    UiContext m_ctx;
    NotificationClient &m_notifications;
    AppNotificationItem m_item;
    bool m_loading = true;
    std::optional<QString> m_errorText;
};
