#pragma once

#include "platform/uicontext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class BackupService;

// The settings' "Backups" section: the folder automatic backups go to (chosen with
// the file picker), the backup password (asked twice in a dialog, with its
// strength), how many backups to keep, and how the last one went.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsBackups : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsBackups)
    Q_PROPERTY(QString folderSubtitle READ folderSubtitle NOTIFY changed)
    Q_PROPERTY(QString passwordSubtitle READ passwordSubtitle NOTIFY changed)
    Q_PROPERTY(int keepCount READ keepCount NOTIFY changed)
    Q_PROPERTY(int maxKeepCount READ maxKeepCount CONSTANT)
    Q_PROPERTY(bool setUp READ setUp NOTIFY changed)
    Q_PROPERTY(bool writing READ writing NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusSubtitle READ statusSubtitle NOTIFY changed)

public:
    SettingsBackups(const UiContext &ctx, BackupService &backups, QObject *parent = nullptr);

    [[nodiscard]] QString folderSubtitle() const;
    [[nodiscard]] QString passwordSubtitle() const;
    [[nodiscard]] int keepCount() const;
    [[nodiscard]] static int maxKeepCount();
    [[nodiscard]] bool setUp() const;
    [[nodiscard]] bool writing() const;
    [[nodiscard]] bool failed() const;
    // "Last backup: 2027-01-03 21:45" (local time), or why there is none.
    [[nodiscard]] QString statusTitle() const;
    [[nodiscard]] QString statusSubtitle() const;

    // "Last backup: " and the local time of `ms`, as the row shows it.
    [[nodiscard]] static QString lastBackupText(qint64 ms);

    // Intents of the view.
    Q_INVOKABLE void chooseFolder();
    Q_INVOKABLE void changePassword();
    Q_INVOKABLE void setKeepCount(int count);
    Q_INVOKABLE void backUpNow();
    Q_INVOKABLE void turnOff();

    // The flows behind them; tests await them.
    QCoro::Task<> chooseFolderFlow();
    QCoro::Task<> changePasswordFlow();
    QCoro::Task<> backUpNowFlow();
    QCoro::Task<> turnOffFlow();

Q_SIGNALS:
    void changed();

private:
    UiContext m_ctx;
    BackupService &m_backups;
};
