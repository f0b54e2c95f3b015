#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <nlohmann/json.hpp>
#include <optional>

class AccountApiClient;
class BackupCodeClient;

// The settings row that tells how many recovery codes the account has left and
// when one was last used, as the service reports it.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsRecoveryStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsRecoveryStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString pill READ pill NOTIFY changed)

public:
    using Record = std::optional<nlohmann::ordered_json>;

    SettingsRecoveryStatus(AccountApiClient &api, BackupCodeClient &backupCodes, QObject *parent = nullptr);

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QString subtitle() const { return subtitleFor(m_loading, m_status); }
    // "2 left" while the account has codes; empty otherwise (and while loading).
    [[nodiscard]] QString pill() const { return pillFor(m_loading, m_status); }

    // Reads the status again; a call while one runs returns at once. Without a
    // session the status is forgotten.
    QCoro::Task<> loadFlow();

    [[nodiscard]] static QString subtitleFor(bool loading, const Record &status);
    [[nodiscard]] static QString pillFor(bool loading, const Record &status);
    // "2025-03-04 09:05" in local time from ISO 8601 text; "recently" when it does
    // not parse.
    [[nodiscard]] static QString formatStatusDate(const QString &text);

Q_SIGNALS:
    void changed();

private:
    AccountApiClient &m_api;
    BackupCodeClient &m_backupCodes;
    bool m_loading = false;
    Record m_status;
};
