#pragma once

#include "account/accountrecords.h"
#include "platform/uicontext.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class DeviceClient;

// The device sessions page: lists the devices signed in to the account and signs
// out one or all other devices, or moves the primary role after the account
// password is typed again.
class DeviceSessionsController final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the screen that opens the devices page")
    Q_DISABLE_COPY_MOVE(DeviceSessionsController)

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool signingOutOthers READ signingOutOthers NOTIFY stateChanged)
    Q_PROPERTY(QString primaryChangeId READ primaryChangeId NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // One map per session card (see DeviceSessionCards::build).
    Q_PROPERTY(QVariantList sessions READ sessions NOTIFY stateChanged)
    Q_PROPERTY(bool hasSessions READ hasSessions NOTIFY stateChanged)

    // The summary card.
    Q_PROPERTY(QString summaryTitle READ summaryTitle CONSTANT)
    Q_PROPERTY(QString summaryText READ summaryText CONSTANT)
    Q_PROPERTY(QString sharedAddressText READ sharedAddressText CONSTANT)
    Q_PROPERTY(bool hasPrimary READ hasPrimary NOTIFY stateChanged)
    Q_PROPERTY(QString noPrimaryText READ noPrimaryText CONSTANT)
    Q_PROPERTY(QString primaryPrefix READ primaryPrefix CONSTANT)
    Q_PROPERTY(QString primaryDeviceLabel READ primaryDeviceLabel NOTIFY stateChanged)
    Q_PROPERTY(bool canChangePrimaryDevice READ canChangePrimaryDevice NOTIFY stateChanged)
    Q_PROPERTY(QString primaryPolicyText READ primaryPolicyText NOTIFY stateChanged)
    Q_PROPERTY(int removableCount READ removableCount NOTIFY stateChanged)
    Q_PROPERTY(QString signOutAllText READ signOutAllText NOTIFY stateChanged)

    // The empty card and the card buttons.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY stateChanged)
    Q_PROPERTY(QString primaryPillText READ primaryPillText CONSTANT)
    Q_PROPERTY(QString currentPillText READ currentPillText CONSTANT)
    Q_PROPERTY(QString makePrimaryText READ makePrimaryText CONSTANT)
    Q_PROPERTY(QString signOutText READ signOutText CONSTANT)

public:
    // Starts the first load at once.
    DeviceSessionsController(const UiContext &ctx, DeviceClient &devices, QObject *parent = nullptr);

    [[nodiscard]] static QString title() { return QStringLiteral("Active Devices"); }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool signingOutOthers() const { return m_signingOutOthers; }
    [[nodiscard]] QString primaryChangeId() const { return m_primaryChangeId; }
    [[nodiscard]] QString errorText() const { return m_errorText.value_or(QString()); }
    [[nodiscard]] QVariantList sessions() const;
    [[nodiscard]] bool hasSessions() const { return !m_sessions.isEmpty(); }
    [[nodiscard]] const QList<DeviceSessionInfo> &sessionList() const { return m_sessions; }

    [[nodiscard]] static QString summaryTitle() { return QStringLiteral("Live signed-in devices"); }
    [[nodiscard]] static QString summaryText();
    [[nodiscard]] static QString sharedAddressText();
    [[nodiscard]] bool hasPrimary() const { return primarySession() != nullptr; }
    [[nodiscard]] static QString noPrimaryText();
    [[nodiscard]] static QString primaryPrefix() { return QStringLiteral("Primary device: "); }
    [[nodiscard]] QString primaryDeviceLabel() const;
    // This device's session exists and is the primary one.
    [[nodiscard]] bool canChangePrimaryDevice() const;
    [[nodiscard]] QString primaryPolicyText() const;
    // Sessions that are neither this device's nor the primary one.
    [[nodiscard]] int removableCount() const;
    [[nodiscard]] QString signOutAllText() const;

    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] static QString primaryPillText() { return QStringLiteral("Primary"); }
    [[nodiscard]] static QString currentPillText() { return QStringLiteral("This one"); }
    [[nodiscard]] static QString makePrimaryText() { return QStringLiteral("Make Primary"); }
    [[nodiscard]] static QString signOutText() { return QStringLiteral("Sign Out"); }

    // Pull to refresh, the reload button and F5.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void revokeSession(const QString &sessionId);
    Q_INVOKABLE void revokeAllOthers();
    Q_INVOKABLE void makePrimary(const QString &sessionId);
    Q_INVOKABLE void close();

    // The flows behind the actions; each ends when its request and reload have.
    QCoro::Task<> _loadSessions();
    QCoro::Task<> _revokeSession(DeviceSessionInfo session);
    QCoro::Task<> _revokeAllOthers();
    QCoro::Task<> _setPrimaryDevice(DeviceSessionInfo session);
    // The typed password, or none when the dialog was cancelled.
    QCoro::Task<std::optional<QString>> _askForAccountPassword(QString deviceLabel);

Q_SIGNALS:
    void stateChanged();

private:
    [[nodiscard]] const DeviceSessionInfo *currentSession() const;
    [[nodiscard]] const DeviceSessionInfo *primarySession() const;
    [[nodiscard]] std::optional<DeviceSessionInfo> sessionById(const QString &sessionId) const;
    // The client's error text, or `fallback` when it set none.
    [[nodiscard]] QString errorOr(const QString &fallback) const;

    UiContext m_ctx;
    DeviceClient &m_devices;
    bool m_loading = true;
    bool m_signingOutOthers = false;
    QString m_primaryChangeId;
    std::optional<QString> m_errorText;
    QList<DeviceSessionInfo> m_sessions;
    // The latest load wins; older answers are dropped.
    int m_loadGeneration = 0;
};
